// Types of the module API, the same in Node and in a browser.
export interface StartOptions {
  /** Node: run the threaded variant (worker threads over shared memory). */
  threads?: boolean;
  /** Node: the engine's command line, e.g. ["bench"] (none by default). */
  arguments?: string[];
  /** Browser: the URL of the package's worker script, sorrelwick.js. */
  url?: string | URL;
}

export interface Engine {
  /** "single" or "threads". */
  readonly variant: "single" | "threads";
  /** Resolves with the exit code once the engine has ended ("quit" or end of input). */
  readonly exited: Promise<number>;
  /** Sends one UCI line (or several, separated by line feeds). */
  send(line: string): void;
  /** Calls the listener with each line the engine writes; returns a function that removes it. */
  onLine(listener: (line: string) => void): () => void;
  /** The first line from now on that starts with the prefix or passes the test. */
  waitFor(test: string | ((line: string) => boolean), timeoutMs?: number): Promise<string>;
  /** The engine's WebAssembly memory now, in bytes (Node only). */
  memoryBytes?(): number;
  /** Ends the input, as a closed standard input ends a native engine's (Node only). */
  end?(): void;
  /** Writes a file the engine can open, e.g. an opening book for "setoption name BookFile". */
  writeFile(name: string, bytes: ArrayBuffer | Uint8Array): void;
  /** Sends "quit" and resolves once the engine has ended. */
  quit(): Promise<number>;
}

export function start(options?: StartOptions): Promise<Engine>;
