const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A text of `length` characters, each drawn uniformly from A-Z, a-z and 0-9.
export function randomId(length: number): string {
  const out: string[] = [];
  const bytes = new Uint8Array(1);
  while (out.length < length) {
    crypto.getRandomValues(bytes);
    // 248 = 4 * 62: bytes above it would favour the first characters.
    if (bytes[0] < 248) out.push(ALPHABET[bytes[0] % 62]);
  }
  return out.join("");
}

// The id of a long operation that the UI may cancel.
export function operationId(): string {
  return randomId(12);
}
