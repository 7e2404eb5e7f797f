// SVG and PNG files of a chart. The SVG is the rendered text; the PNG is that SVG decoded as an
// image and drawn onto a canvas of the chart's size, so both files show the same picture.
import { downloadBlob } from './download.js';
import { chartDimensions, renderChartSvg, type ChartRenderOptions } from './render.js';
import type { ChartModel } from './types.js';

/** A file name from a title: ASCII letters and digits joined by "-", lower case, at most 80. */
export function safeChartFilename(title: string | undefined, extension: string): string {
  const base = (title ?? 'query-chart')
    .normalize('NFKD')
    .replace(/[^A-Za-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .toLowerCase()
    .slice(0, 80);
  return `${base || 'query-chart'}.${extension}`;
}

export function chartSvgBlob(model: ChartModel, options: ChartRenderOptions = {}): Blob {
  return new Blob([renderChartSvg(model, options)], { type: 'image/svg+xml;charset=utf-8' });
}

function decodeImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('The chart SVG could not be decoded for PNG export.'));
    image.src = url;
  });
}

export async function chartPngBlob(model: ChartModel, options: ChartRenderOptions = {}): Promise<Blob> {
  const { width, height } = chartDimensions(model, options);
  const url = URL.createObjectURL(chartSvgBlob(model, options));
  try {
    const image = await decodeImage(url);
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('PNG export is unavailable because no 2D canvas context exists.');
    context.drawImage(image, 0, 0, width, height);
    const png = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!png) throw new Error('The browser could not encode the chart PNG.');
    return png;
  } finally {
    URL.revokeObjectURL(url);
  }
}

export function downloadChartSvg(model: ChartModel, options: ChartRenderOptions = {}): void {
  downloadBlob(chartSvgBlob(model, options), safeChartFilename(options.title?.trim() || undefined, 'svg'));
}

export async function downloadChartPng(model: ChartModel, options: ChartRenderOptions = {}): Promise<void> {
  downloadBlob(await chartPngBlob(model, options), safeChartFilename(options.title?.trim() || undefined, 'png'));
}
