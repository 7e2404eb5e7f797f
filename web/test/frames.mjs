// Builds binary frames the way the server lays them out: six little-endian u32 header words,
// the payload, zero padding to a multiple of 4.
export function frame(type, { seq = 0, terminal = false, offset = 0, version = 10, payload = new Uint8Array(0), declared } = {}) {
  const bytes = typeof payload === 'string' ? new TextEncoder().encode(payload) : payload;
  const padded = Math.ceil(bytes.length / 4) * 4;
  const buffer = new ArrayBuffer(24 + padded);
  const view = new DataView(buffer);
  [version, type, seq, terminal ? 1 : 0, declared ?? bytes.length, offset].forEach((word, i) =>
    view.setUint32(i * 4, word, true));
  new Uint8Array(buffer, 24).set(bytes);
  return buffer;
}

export function f32Bytes(values) {
  return new Uint8Array(new Float32Array(values).buffer);
}
