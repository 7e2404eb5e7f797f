// The Cypher the client writes on the user's behalf. Identifiers (labels, relationship types,
// property keys) are checked against a strict rule and refused, never quoted; values never enter
// the query text and travel as parameters named p0, p1 and so on, in path order.
import type { HopDirection } from './schema.js';

export type FilterOperator = '=' | 'contains' | '>' | '<';

export interface StepFilter {
  property: string;
  operator: FilterOperator;
  /** The value exactly as typed. */
  value: string;
}

export interface PathStep {
  relationship: string;
  direction: HopDirection;
  nodeType: string;
  filter: StepFilter | null;
}

export interface PathSpec {
  start: string;
  startFilter: StepFilter | null;
  steps: PathStep[];
}

export interface Generated {
  query: string;
  params: Record<string, string | number | boolean>;
}

export const MAX_PATH_DEPTH = 3;

/** A query that cannot be written: the message says why, in the user's terms. */
export class GenerationError extends Error {
  override name = 'GenerationError';
}

const IDENTIFIER = /^[A-Za-z_][A-Za-z0-9_]*$/;

export function isIdentifier(name: string): boolean {
  return IDENTIFIER.test(name);
}

export function identifier(name: string, what: 'node type' | 'relationship type' | 'property'): string {
  if (isIdentifier(name)) return name;
  throw new GenerationError(
    `${what} "${name}" is not a plain identifier (letters, digits and underscore only), so this query cannot be generated. Write it by hand in the Cypher box.`,
  );
}

/** "=" compares with a boolean, a number or the text itself, as the typed value reads. */
function equalityValue(value: string): string | number | boolean {
  if (value === 'true') return true;
  if (value === 'false') return false;
  if (value.trim() !== '') {
    const number = Number(value);
    if (Number.isFinite(number)) return number;
  }
  return value;
}

class Compiler {
  readonly predicates: string[] = [];
  readonly params: Generated['params'] = {};
  private bound = 0;

  addFilter(node: string, filter: StepFilter | null): void {
    if (filter === null || filter.property === '' || filter.value === '') return;
    const reference = `${node}.${identifier(filter.property, 'property')}`;
    const name = `p${this.bound}`;
    if (filter.operator === 'contains') {
      this.bind(name, filter.value.toLowerCase(), `toLower(toString(${reference})) CONTAINS $${name}`);
    } else if (filter.operator === '>' || filter.operator === '<') {
      const number = Number(filter.value);
      if (!Number.isFinite(number)) {
        throw new GenerationError(
          `"${filter.value}" is not a number, so ${reference} ${filter.operator} it would compare as text. Use "contains" for a text match.`,
        );
      }
      this.bind(name, number, `${reference} ${filter.operator} $${name}`);
    } else {
      this.bind(name, equalityValue(filter.value), `${reference} = $${name}`);
    }
  }

  private bind(name: string, value: string | number | boolean, predicate: string): void {
    this.params[name] = value;
    this.predicates.push(predicate);
    this.bound += 1;
  }
}

function compile(spec: PathSpec, depth: number, counting: boolean): Generated {
  const compiler = new Compiler();
  let pattern = `(n0:${identifier(spec.start, 'node type')})`;
  compiler.addFilter('n0', spec.startFilter);
  const names = ['n0'];
  const steps = spec.steps.slice(0, Math.min(depth, MAX_PATH_DEPTH));
  steps.forEach((step, index) => {
    const i = index + 1;
    const relationship = identifier(step.relationship, 'relationship type');
    const label = identifier(step.nodeType, 'node type');
    const left = step.direction === 'in' ? '<-' : '-';
    const right = step.direction === 'out' ? '->' : '-';
    pattern += `${left}[r${i}:${relationship}]${right}(n${i}:${label})`;
    compiler.addFilter(`n${i}`, step.filter);
    names.push(`r${i}`, `n${i}`);
  });
  const lines = [`MATCH ${pattern}`];
  if (compiler.predicates.length > 0) lines.push(`WHERE ${compiler.predicates.join('\n  AND ')}`);
  lines.push(counting ? 'RETURN count(*) AS matches' : `RETURN ${names.join(', ')}`);
  return { query: lines.join('\n'), params: compiler.params };
}

/** The query for the whole path. */
export function pathQuery(spec: PathSpec): Generated {
  return compile(spec, spec.steps.length, false);
}

/** The count query for the path's first `depth` hops. */
export function pathCountQuery(spec: PathSpec, depth: number): Generated {
  return compile(spec, depth, true);
}
