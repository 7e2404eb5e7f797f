// What the Cypher card and the editor agree on. The plain text box of the card and the syntax
// editor both satisfy `QueryEditor`, so the card never depends on which one it has.
import type { Diagnostic, SchemaSource } from '../shell/panels.js';

export type { Diagnostic, SchemaSource };

export interface QueryEditor {
  value(): string;
  setValue(text: string): void;
  focus(): void;
}

export interface QueryEditorOptions {
  parent: HTMLElement;
  doc: string;
  onRun(): void;
  schema: SchemaSource;
  validate(query: string): Promise<Diagnostic[]>;
  /** Receives every list of findings, so the card can list them in text too. */
  onDiagnostics(found: Diagnostic[]): void;
}
