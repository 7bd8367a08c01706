// The effects' defaults for a picture of width x height, as qtp-render
// scales them (render/defaults.cpp; web.api checks the two agree), for
// sizes already checked (effects.js's defaults() checks them): dot
// sizes grow with the shorter side, 2, 4 and 3 per 320 pixels of it and
// never less, and the splash bound with the area, 96 per 480 x 320 pixels
// and never less than 24.
export function scaledDefaults(width, height) {
  const shorter = Math.min(width, height);
  const perShorterSide = (per320) => Math.max(per320, Math.floor((per320 * shorter + 160) / 320));
  const area = (width * height) / (480 * 320);
  return {
    dotSize: Math.min(perShorterSide(2), 1000),
    radius: Math.min(perShorterSide(4), 1000),
    spacing: Math.min(perShorterSide(3), 1000),
    // llround: halves away from zero, as Math.round does for positive values
    maxDrops: Math.min(Math.max(24, Math.round(96 * area)), 32768),
  };
}
