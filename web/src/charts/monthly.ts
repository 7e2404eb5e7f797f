// The monthly transform: each value is one calendar month's total, turned into the average per
// calendar day of that month, and every series is laid out month by month with a gap for each
// month it has no value for.
import { ChartModelError, MAX_CHART_POINTS, type ChartPoint, type ChartSeries, type MonthlyAverageTransform } from './types.js';

function monthStart(year: number, month: number): number {
  const day = new Date(0);
  day.setUTCFullYear(year, month, 1);
  return day.getTime();
}

function daysInMonth(year: number, month: number): number {
  const day = new Date(0);
  day.setUTCFullYear(year, month + 1, 0);
  return day.getUTCDate();
}

function monthName(year: number, month: number): string {
  return `${String(year).padStart(4, '0')}-${String(month + 1).padStart(2, '0')}`;
}

/** Rewrites the series in place; returns the number of gaps inserted. */
export function applyMonthlyAverage(series: ChartSeries[], transform: MonthlyAverageTransform): number {
  if (!transform.confirmedMonthly) {
    throw new ChartModelError('monthly-confirmation', 'Confirm that each value is a monthly total before converting it to a daily rate.');
  }
  if (!Number.isFinite(transform.scale)) throw new ChartModelError('invalid-scale', 'Monthly conversion scale must be finite.');
  let gaps = 0;
  let months = 0;
  for (const entry of series) {
    const byMonth = new Map<number, ChartPoint>();
    for (const point of entry.points) {
      const day = new Date(point.x);
      const year = day.getUTCFullYear();
      const month = day.getUTCMonth();
      if (point.x !== monthStart(year, month)) {
        throw new ChartModelError('invalid-month', 'Monthly conversion requires calendar month timestamps on day 1.');
      }
      const index = year * 12 + month;
      if (byMonth.has(index)) {
        throw new ChartModelError('duplicate-month', `Series “${entry.label}” has more than one observation for ${monthName(year, month)}.`);
      }
      let y = point.y;
      if (y !== null) {
        y = (y * transform.scale) / daysInMonth(year, month);
        if (!Number.isFinite(y)) throw new ChartModelError('unsafe-number', 'Monthly conversion produced a non-finite value.');
      }
      byMonth.set(index, { ...point, y });
    }
    if (byMonth.size === 0) continue;
    const first = Math.min(...byMonth.keys());
    const last = Math.max(...byMonth.keys());
    const points: ChartPoint[] = [];
    for (let index = first; index <= last; index++) {
      if (++months > MAX_CHART_POINTS) throw new ChartModelError('point-bound', 'Calendar expansion exceeds the 5000-point limit.');
      const existing = byMonth.get(index);
      if (existing) points.push(existing);
      else {
        points.push({ x: monthStart(Math.floor(index / 12), index % 12), y: null, sourceRow: -1 });
        gaps++;
      }
    }
    entry.points = points;
  }
  return gaps;
}
