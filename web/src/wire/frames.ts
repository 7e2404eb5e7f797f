// Frames of the WebSocket channel: one binary message decoded into a frame.
//
// A frame is a 24-byte header of six little-endian u32 words (version, message type, seq, flags,
// payload length, payload offset) and its payload.
import { FLAG_TERMINAL, HEADER_BYTES, PROTOCOL_VERSION } from '../generated/protocol-constants.js';

/** Every wire fault: one message text. */
export class ProtocolError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ProtocolError';
  }
}

/**
 * Every multi-byte wire field is little-endian while typed arrays read in host order: a
 * big-endian host would read transposed floats without any error, so it is refused up front.
 */
export function assertLittleEndian(): void {
  if (new Uint8Array(new Uint32Array([1]).buffer)[0] !== 1) {
    throw new ProtocolError('this host is big-endian; the tarnel-visual wire format is little-endian');
  }
}

export interface Frame {
  msgType: number;
  seq: number;
  terminal: boolean;
  payloadLength: number;
  payloadOffset: number;
  /** A view into `buffer`, not a copy. */
  payload: Uint8Array;
  buffer: ArrayBuffer;
}

export function decodeFrame(buffer: ArrayBuffer): Frame {
  if (buffer.byteLength < HEADER_BYTES) {
    throw new ProtocolError(
      `frame is ${buffer.byteLength} bytes, shorter than the ${HEADER_BYTES}-byte header`);
  }
  const header = new DataView(buffer, 0, HEADER_BYTES);
  // The version word comes first: a peer speaking another format is a version mismatch, not
  // whatever its other words would decode to.
  const version = header.getUint32(0, true);
  if (version !== PROTOCOL_VERSION) {
    throw new ProtocolError(
      `protocol version mismatch: this client speaks v${PROTOCOL_VERSION}, the server sent v${version}`);
  }
  const msgType = header.getUint32(4, true);
  const seq = header.getUint32(8, true);
  const flags = header.getUint32(12, true);
  const payloadLength = header.getUint32(16, true);
  const payloadOffset = header.getUint32(20, true);
  const carried = buffer.byteLength - HEADER_BYTES;
  if (payloadLength > carried) {
    throw new ProtocolError(`frame declares a ${payloadLength}-byte payload but carries ${carried}`);
  }
  return {
    msgType,
    seq,
    terminal: (flags & FLAG_TERMINAL) !== 0,
    payloadLength,
    payloadOffset,
    payload: new Uint8Array(buffer, HEADER_BYTES, payloadLength),
    buffer,
  };
}
