// The syntax editor of the Cypher card, loaded as its own chunk: colouring, undo, completion
// from the graph's schema and underlines for the server parser's findings. It has no grammar of
// its own: whether a query is valid is the server's answer, and the editor only places it.
import { autocompletion, completionKeymap, startCompletion } from '@codemirror/autocomplete';
import { history, historyKeymap } from '@codemirror/commands';
import { linter } from '@codemirror/lint';
import { Prec } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { cypherCompletions } from './completions.js';
import type { QueryEditor, QueryEditorOptions } from './contract.js';
import { cypherLanguage } from './cypher.js';
import { toLintDiagnostic } from './diagnostics.js';
import { cypherTheme } from './theme.js';

export function mountCypherEditor(options: QueryEditorOptions): QueryEditor {
  const view = new EditorView({
    doc: options.doc,
    parent: options.parent,
    extensions: [
      Prec.highest(
        keymap.of([
          {
            key: 'Mod-Enter',
            run: () => {
              options.onRun();
              return true;
            },
          },
        ]),
      ),
      history(),
      keymap.of([...historyKeymap, ...completionKeymap]),
      autocompletion({ icons: false, override: [cypherCompletions(options.schema)] }),
      linter(
        async (editor) => {
          const doc = editor.state.doc;
          const text = doc.toString();
          if (text.trim() === '') {
            options.onDiagnostics([]);
            return [];
          }
          const found = await options.validate(text);
          options.onDiagnostics(found);
          // An answer for an older text still reaches the card's list, but not the underlines.
          if (!editor.state.doc.eq(doc)) return [];
          return found.map((finding) => toLintDiagnostic(doc, finding));
        },
        { delay: 750 },
      ),
      cypherLanguage,
      cypherTheme,
      EditorView.lineWrapping,
    ],
  });
  view.contentDOM.dataset.testid = 'query-input';
  view.contentDOM.setAttribute('aria-label', 'Cypher query');
  options.schema.onChange(() => {
    if (view.hasFocus) startCompletion(view);
  });
  return {
    value: () => view.state.doc.toString(),
    setValue: (text) => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, selection: { anchor: text.length } }),
    focus: () => view.focus(),
  };
}
