// gexo: Japan's plane rectangular coordinates (zones I to XIX), both ways,
// with the meridian convergence and the point scale factor.
//
//   X is the NORTHING: metres north of the zone's origin.
//   Y is the EASTING:  metres east of the zone's central meridian.

/** A zone: 1 to 19, or its Roman numeral ("IX") or number as text. */
export type Zone = number | string;

/**
 * A datum: "jgd2011", "jgd2000" or "grs80" (the GRS80 ellipsoid, code 1),
 * "tokyo" or "bessel" (Bessel 1841, code 0), "wgs84" (code 2), in any case,
 * or the code.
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
