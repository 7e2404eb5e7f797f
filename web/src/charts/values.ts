// Typed values as chart coordinates: strict calendar dates, numbers that a float holds exactly,
// and the display and identity texts of categories and series. An int64 or unique id never
// becomes a float unless it reads back as the same integer.
import type { TypedValue } from '../wire/records.js';
import { ChartModelError } from './types.js';

const strictDateShape = /^([0-9]{4})-([0-9]{2})-([0-9]{2})$/;

/** Milliseconds of UTC midnight of a "date" or "string" that names a real calendar day. */
export function strictDateMs(value: TypedValue | null): number | null {
  if (value === null || (value.type !== 'date' && value.type !== 'string')) return null;
  const match = strictDateShape.exec(value.value);
  if (!match) return null;
  const year = Number(match[1]);
  const month = Number(match[2]);
  const day = Number(match[3]);
  const instant = new Date(0);
  instant.setUTCFullYear(year, month - 1, day);
  instant.setUTCHours(0, 0, 0, 0);
  if (instant.getUTCFullYear() !== year || instant.getUTCMonth() !== month - 1 || instant.getUTCDate() !== day) return null;
  return instant.getTime();
}

export function isNumberType(value: TypedValue | null): boolean {
  return value !== null && (value.type === 'float64' || value.type === 'int64');
}

/** The number of a "float64" or "int64", or a refusal; null for any other type. */
export function safeNumber(value: TypedValue): number | null {
  if (value.type === 'float64') {
    if (!Number.isFinite(value.value)) throw new ChartModelError('unsafe-number', 'Chart values must be finite numbers.');
    return value.value;
  }
  if (value.type !== 'int64') return null;
  const unsafe = new ChartModelError('unsafe-number', `Integer ${value.value} cannot be represented safely in a chart.`);
  let exact: bigint;
  try {
    exact = BigInt(value.value);
  } catch {
    throw unsafe;
  }
  const number = Number(exact);
  if (!Number.isSafeInteger(number) || BigInt(number) !== exact) throw unsafe;
  return number;
}

/** Whether a value is a number that a chart can hold exactly. */
export function isSafeNumber(value: TypedValue | null): boolean {
  if (value === null || !isNumberType(value)) return false;
  try {
    return safeNumber(value) !== null;
  } catch {
    return false;
  }
}

/** Identity of a category or series: the JSON text of the typed value. */
export function valueKey(value: TypedValue | null): string {
  return value === null ? 'null' : JSON.stringify(value);
}

/** What a person reads for a category or series value. */
export function displayText(value: TypedValue | null): string {
  if (value === null || value.type === 'null') return 'Null';
  switch (value.type) {
    case 'string':
    case 'date':
    case 'timestamp':
    case 'int64':
    case 'unique-id':
    case 'float64':
    case 'boolean':
      return String(value.value);
    default:
      return JSON.stringify(value.value);
  }
}

/** "YYYY-MM-DD" of an instant in UTC. */
export function isoDay(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}
