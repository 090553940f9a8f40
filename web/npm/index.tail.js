// The module's bytes from their base64 text, without fetch or the file
// system: Node's Buffer where there is one, atob in browsers.
function decodeBase64(text) {
  if (typeof Buffer === "function") return Buffer.from(text, "base64");
  const s = atob(text);
  const bytes = new Uint8Array(s.length);
  for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
  return bytes;
}

const api = await gexoInstantiate(decodeBase64(wasmBase64));

export const {
  forward,
  inverse,
  convergence,
  scale,
  convergenceAndScale,
  parseAngle,
  parseNumber,
  formatAngle,
  parseZone,
  parseDatum,
  zones,
  ellipsoids,
  datumNames,
  angleStyles,
} = api;
