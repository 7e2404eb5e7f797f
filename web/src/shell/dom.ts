// The building blocks the workspace and its panels are made of. Text enters the page only as text.

export const grouped = new Intl.NumberFormat('en-US');

export function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className?: string,
  text?: string,
  testId?: string,
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  if (testId) node.dataset.testid = testId;
  return node;
}

export function button(text: string, testId?: string, small = false): HTMLButtonElement {
  const node = element('button', small ? 'trnv-button trnv-button-small' : 'trnv-button', text, testId);
  node.type = 'button';
  return node;
}

/** A titled section; the returned body is where its content goes. */
export function section(title: string, testId?: string): { section: HTMLElement; body: HTMLDivElement } {
  const node = element('section', 'trnv-section', undefined, testId);
  const body = element('div');
  node.append(element('h3', 'trnv-section-title', title), body);
  return { section: node, body };
}

/** A label holding a caption and its control. */
export function field(caption: string, control: HTMLElement): HTMLLabelElement {
  const label = element('label', 'trnv-field');
  label.append(element('span', 'trnv-field-label', caption), control);
  return label;
}

export function option(text: string, value: string): HTMLOptionElement {
  const node = element('option', undefined, text);
  node.value = value;
  return node;
}

/** A note line in its plain, warning or error style. */
export function setNote(note: HTMLElement, text: string, style: 'plain' | 'warn' | 'error' = 'plain'): void {
  note.textContent = text;
  note.classList.toggle('trnv-hint', style === 'plain');
  note.classList.toggle('trnv-warn', style === 'warn');
  note.classList.toggle('trnv-error', style === 'error');
}
