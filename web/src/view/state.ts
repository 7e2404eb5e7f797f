// Observable scalars. `set` compares by identity only, never deeply, so that nobody is tempted to
// keep a large mutable payload in an atom.

export interface Atom<T> {
  get(): T;
  set(value: T): void;
  subscribe(listener: (value: T) => void): () => void;
}

export function atom<T>(initial: T): Atom<T> {
  let held = initial;
  const listeners = new Set<(value: T) => void>();
  return {
    get: () => held,
    set(value: T) {
      if (Object.is(value, held)) return;
      held = value;
      for (const listener of [...listeners]) listener(value);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** Whether the socket is open; set from the transport's status. */
export const connectedAtom = atom(false);
