// gexo: Japan's plane rectangular coordinates (zones I to XIX), both ways,
// with the meridian convergence and the point scale factor.
//
//   X is the NORTHING: metres north of the zone's origin.
//   Y is the EASTING:  metres east of the zone's central meridian.

/**
 * A zone: 1 to 19, or a text parseZone reads ("IX", "9", "第Ⅸ系", "９").
 */
export type Zone = number | string;

/**
 * A datum: a name of datumNames ("jgd2011", "jgd2000" or "grs80" for the
 * GRS80 ellipsoid, code 1; "tokyo" or "bessel" for Bessel 1841, code 0;
 * "wgs84", code 2; "日本測地系2011", ...), in any case, or the code.
 */
export type Datum = string | 0 | 1 | 2;

export interface Options {
  /** The datum; "jgd2011" when left out. */
  datum?: Datum;
  /**
   * "exact" (the default): the same bits as the library's C function on the
   * same math library; "fast": the SIMD kernels, several times faster on
   * arrays, within 1e-8 m of exact within 10 degrees of the central meridian.
   */
  method?: "exact" | "fast";
}

/** Options of a function on arrays: out, arrays of the result's shape and the inputs' length to write into (the inputs themselves too). */
export interface ArrayOptions<Out> extends Options {
  out?: Out;
}

/** Numbers, or Float64Arrays (other arrays of numbers are copied into one). */
export type Values = number | Float64Array | ArrayLike<number>;

export interface XY<T> {
  /** Northing, metres. */
  x: T;
  /** Easting, metres. */
  y: T;
}

export interface LatLon<T> {
  /** Latitude, degrees north. */
  lat: T;
  /** Longitude, degrees east. */
  lon: T;
}

export interface Factors<T> {
  /** Meridian convergence, degrees (see convergence). */
  convergence: T;
  /** Point scale factor. */
  scale: T;
}

/**
 * Latitude and longitude (degrees) to X (northing) and Y (easting), metres.
 * Two numbers give numbers; an array gives Float64Arrays of its length (a
 * number beside an array stands for each of its elements). Throws RangeError
 * for a zone, datum or method that does not exist, or arrays of different
 * lengths; TypeError for values that are neither numbers nor arrays.
 */
export function forward(lat: number, lon: number, zone: Zone, options?: Options): XY<number>;
export function forward(lat: Values, lon: Values, zone: Zone, options?: ArrayOptions<XY<Float64Array>>): XY<Float64Array>;

/** X (northing) and Y (easting), metres, to latitude and longitude, degrees. */
export function inverse(x: number, y: number, zone: Zone, options?: Options): LatLon<number>;
export function inverse(x: Values, y: Values, zone: Zone, options?: ArrayOptions<LatLon<Float64Array>>): LatLon<Float64Array>;

/**
 * Meridian convergence in degrees: the bearing of grid north measured
 * clockwise from true north, positive east of the central meridian in the
 * north. Survey calculators print its negative (真北方向角).
 */
export function convergence(lat: number, lon: number, zone: Zone, options?: Options): number;
export function convergence(lat: Values, lon: Values, zone: Zone, options?: ArrayOptions<Float64Array>): Float64Array;

/** Point scale factor: 0.9999 on the central meridian. */
export function scale(lat: number, lon: number, zone: Zone, options?: Options): number;
export function scale(lat: Values, lon: Values, zone: Zone, options?: ArrayOptions<Float64Array>): Float64Array;

/** Convergence and scale together, for the cost of one. */
export function convergenceAndScale(lat: number, lon: number, zone: Zone, options?: Options): Factors<number>;
export function convergenceAndScale(
  lat: Values,
  lon: Values,
  zone: Zone,
  options?: ArrayOptions<Factors<Float64Array>>,
): Factors<Float64Array>;

/** Which hemisphere letters and words an angle may have. */
export type AngleAxis = "latitude" | "longitude" | "any";

export interface AngleOptions {
  /** "latitude" (N, S, 北緯, 南緯), "longitude" (E, W, 東経, 西経) or "any" (the default). */
  axis?: AngleAxis;
  /** Read DDDMMSS.sss (360613.5 is 36°06′13.5″). */
  packed?: boolean;
}

/**
 * An angle in degrees from text, by the gexo command's grammar: decimal
 * degrees ("36.5", "-36.5"), marked ("36°06′13.5″", "36d06m13.5s",
 * "北緯36度06分13.5秒"), colon ("36:06:13.5"), packed with options.packed,
 * with full-width characters read as ASCII. The double nearest to the text's
 * exact value. Throws RangeError that says why for anything else, never
 * another number: "gexo: latitude '36°60′' has minutes of 60 or more".
 */
export function parseAngle(text: string, options?: AngleOptions): number;

/** A number (metres) from text, by the same reading of digits. */
export function parseNumber(text: string): number;

/** How formatAngle writes an angle. */
export type AngleStyle = "decimal" | "dms" | "colon" | "packed";

/**
 * An angle written as "36°06′13.58925″" (dms, the default), "36:06:13.58925"
 * (colon), "360613.58925" (packed) or the shortest decimal that reads back
 * (decimal), with `decimals` decimals of seconds (5 by default; 0 to 15),
 * rounded once from the exact value, so that seconds never read 60. What it
 * writes, parseAngle reads back (packed with { packed: true }).
 */
export function formatAngle(degrees: number, style?: AngleStyle, decimals?: number): string;

/** The zone number of a zone text ("9", "IX", "Ⅸ", "第9系", "十三"); RangeError otherwise. */
export function parseZone(text: string): number;

export interface DatumName {
  /** The name it stands for: "jgd2011", "tokyo", ... */
  name: string;
  /** The ellipsoid's code: 0 Bessel 1841, 1 GRS80, 2 WGS84. */
  code: 0 | 1 | 2;
  /** Whose EPSG codes: "tokyo", "jgd2000", "jgd2011", or null (WGS84). */
  frame: "tokyo" | "jgd2000" | "jgd2011" | null;
}

/** What a datum text names; RangeError for a name that does not exist. */
export function parseDatum(text: string): DatumName;

export interface ZoneInfo {
  /** 1 to 19. */
  readonly number: number;
  /** "I" to "XIX". */
  readonly roman: string;
  /** The origin's latitude, degrees north. */
  readonly originLatitude: number;
  /** The central meridian, degrees east, as the projection uses it (139.83333333333334). */
  readonly originLongitude: number;
  /** The zone's EPSG codes in each frame. */
  readonly epsg: { readonly tokyo: number; readonly jgd2000: number; readonly jgd2011: number };
}

/** The nineteen zones, in order of number: the library's table. */
export const zones: readonly ZoneInfo[];

export interface EllipsoidInfo {
  readonly code: 0 | 1 | 2;
  /** "Bessel 1841", "GRS80", "WGS84". */
  readonly name: string;
  /** Semi-major axis, metres. */
  readonly a: number;
  readonly inverseFlattening: number;
}

/** The ellipsoids, in order of code. */
export const ellipsoids: readonly EllipsoidInfo[];

/** Every datum name the functions take, as the library's table writes it (lower case). */
export const datumNames: readonly {
  readonly name: string;
  readonly canonical: string;
  readonly code: 0 | 1 | 2;
  /** "tokyo", "jgd2000", "jgd2011", or "" (WGS84). */
  readonly frame: string;
}[];

/** The styles formatAngle takes. */
export const angleStyles: readonly AngleStyle[];
