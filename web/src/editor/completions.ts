// The editor's one completion source: labels after "(n:", relationship types after "[r:",
// a label's properties after "alias.", and keywords, labels and types elsewhere when asked.
// It answers from the schema cache at once; lists that arrive later re-open the list.
import type { CompletionContext, CompletionResult, CompletionSource } from '@codemirror/autocomplete';
import { CYPHER_KEYWORDS } from './cypher.js';
import type { SchemaSource } from './contract.js';
import { labelForAlias, slotAt } from './slots.js';

const VALID_FOR = /^\w*$/;

export function cypherCompletions(schema: SchemaSource): CompletionSource {
  return (context: CompletionContext): CompletionResult | null => {
    const text = context.state.doc.toString();
    const pos = context.pos;
    const slot = slotAt(text, pos);
    const result = (options: CompletionResult['options']): CompletionResult => ({ from: slot.from, options, validFor: VALID_FOR });
    switch (slot.kind) {
      case 'label':
        return result(schema.labels().map((label) => ({ label, type: 'class' })));
      case 'relationship':
        return result(schema.relationshipTypes().map((label) => ({ label, type: 'type' })));
      case 'property': {
        const label = labelForAlias(text, slot.alias, pos);
        if (label === null) return null;
        return result(schema.propertiesFor(label).map((name) => ({ label: name, type: 'property', detail: label })));
      }
      default:
        if (slot.from === pos && !context.explicit) return null;
        return result([
          ...CYPHER_KEYWORDS.map((label) => ({ label, type: 'keyword' })),
          ...schema.labels().map((label) => ({ label, type: 'class' })),
          ...schema.relationshipTypes().map((label) => ({ label, type: 'type' })),
        ]);
    }
  };
}
