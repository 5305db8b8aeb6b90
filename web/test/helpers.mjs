// What the package's tests share: the models of the Python client cases, and the comparison of
// exact values with values written in whole units or a few decimals.
import assert from 'node:assert/strict';

export const PAGE = ['1 a.l >= 0', '1 b.r <= 100', '1 a.r -1 a.l = 30', '1 b.r -1 b.l = 20',
                     '1 b.l -1 a.r >= 10', '1 c.x -1 a.l = 15'];
export const LINKAGE_START = { 'b.x': 0, 'b.y': 20, 'c.x': 45, 'c.y': 40 };
export const LINKAGE = ['a P= 0 0', 'd P= 60 0', 'b R= 20 a', 'c R= 50 b', 'c R= 40 d'];

// The decimals a number is written with: 0 for 30, 3 for 3.333.
function places(value) {
    const text = String(value);
    return text.includes('e') ? 12 : (text.split('.')[1] ?? '').length;
}

/** `value` rounded as `like` is written (with `decimals` at least), half away from zero, as the
 * solver's text rounds; objects and arrays part by part. */
export function rounded(value, like, decimals = 0) {
    if (Array.isArray(like) && Array.isArray(value) && like.length === value.length)
        return value.map((v, i) => rounded(v, like[i], decimals));
    if (like !== null && typeof like === 'object' && value !== null && typeof value === 'object') {
        const result = {};
        for (const [key, v] of Object.entries(value)) result[key] = key in like ? rounded(v, like[key], decimals) : v;
        return result;
    }
    if (typeof value === 'number' && typeof like === 'number' && Number.isFinite(value)) {
        const scale = 10 ** Math.max(decimals, places(like));
        const whole = Math.floor(Math.abs(value) * scale + 0.5 + 1e-7) / scale;
        return value >= 0 ? whole : -whole;
    }
    return value;
}

/** The values are exact: rounded as the expected ones are written, they must be those. */
export function assertValues(actual, expected, decimals = 0) {
    assert.deepStrictEqual(rounded(actual, expected, decimals), expected, JSON.stringify(actual));
}
