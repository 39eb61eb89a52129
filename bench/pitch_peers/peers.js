// SPDX-License-Identifier: MIT
// node peers.js SAMPLES OUT SR W H: essentia.js pitch estimators on the
// frames pitch_track cuts. SAMPLES holds mono float32 samples (little
// endian); OUT gets one line per frame j (centre (j H + W/2) / SR): the
// pitch in Hz of PredominantPitchMelodia, PitchMelodia and PitchYinFFT,
// 0 where unvoiced. Run by bench/pitch_track_bench.m.
'use strict';
const fs = require('fs');
const { EssentiaWASM, Essentia } = require('essentia.js');

const [samplesPath, outPath, srArg, wArg, hArg] = process.argv.slice(2);
const SR = Number(srArg), W = Number(wArg), H = Number(hArg);
const buf = fs.readFileSync(samplesPath);
const x = new Float32Array(buf.buffer, buf.byteOffset, buf.length / 4);
const F = x.length < W ? 0 : Math.floor((x.length - W) / H) + 1;
const es = new Essentia(EssentiaWASM);

// Melodia's frame i is centred at i H / SR: ours j is its j + W / (2 H).
function melodia(name) {
  const signal = es.arrayToVector(x);
  const r = es[name](signal, 10, 3, W, false, 0.8, H, 1, 40, 20000, 100, 55, 20,
                     0.9, 0.9, 27.5625, 55, SR, 100, ...(name === 'PredominantPitchMelodia' ? [false, 0.2] : []));
  const p = es.vectorToArray(r.pitch);
  const shift = Math.round(W / (2 * H));
  return Float64Array.from({ length: F }, (_, j) => (j + shift < p.length && p[j + shift] > 0 ? p[j + shift] : 0));
}

// YinFFT on our own frames; a frame is voiced when its confidence is high.
function yinfft() {
  const out = new Float64Array(F);
  for (let j = 0; j < F; j++) {
    const frame = es.arrayToVector(x.subarray(j * H, j * H + W));
    const win = es.Windowing(frame, true, W, 'hann', 0, true);
    const mag = es.Spectrum(win.frame, W);
    const r = es.PitchYinFFT(mag.spectrum, W, true, 2000, 55, SR, 1);
    out[j] = r.pitchConfidence >= 0.5 ? r.pitch : 0;
    frame.delete(); win.frame.delete(); mag.spectrum.delete();
  }
  return out;
}

const cols = [melodia('PredominantPitchMelodia'), melodia('PitchMelodia'), yinfft()];
const lines = [];
for (let j = 0; j < F; j++) {
  lines.push(cols.map((c) => c[j].toFixed(3)).join(' '));
}
fs.writeFileSync(outPath, lines.join('\n') + '\n');
