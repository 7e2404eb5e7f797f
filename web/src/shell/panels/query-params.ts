// The parameters of a query the page wrote for the user. A generated query keeps its values out
// of its text (they travel as $p0, $p1, …), so the text alone cannot run: the Cypher card keeps
// the values that came with the text it was handed, and sends them while the box still holds
// exactly that text. An edit, or another text put in the box, forgets them.

export type QueryParams = Record<string, unknown>;

export class KeptParameters {
  private held: { text: string; params: QueryParams } | null = null;

  /** A text put in the box, with the values it came with (none for a typed or recalled one). */
  load(text: string, params: QueryParams | null = null): void {
    this.held = params !== null && Object.keys(params).length > 0 ? { text, params: { ...params } } : null;
  }

  /** The values that go with `text` when it is run: the kept ones while it is unchanged, else none. */
  take(text: string): QueryParams {
    if (this.held !== null && this.held.text === text) return { ...this.held.params };
    this.held = null;
    return {};
  }

  /** Whether `text` is the generated text the kept values belong to. */
  holds(text: string): boolean {
    return this.held !== null && this.held.text === text;
  }
}
