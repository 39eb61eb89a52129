// SPDX-License-Identifier: MIT
// node hpcp.js SAMPLES OUT SR W H HARMONICS: essentia.js's HPCP on the frames
// audio_chromagram cuts. SAMPLES holds mono float32 samples (little endian);
// OUT gets one line per frame j (centre (j H + W/2) / SR): the 12 classes
// from A (A, A#, ..., G#), as audio_chromagram orders them by default.
// Spectral peaks of a Hann-windowed frame from 40 Hz to 5 kHz, HPCP with
// HARMONICS harmonics, its defaults otherwise. Run by
// bench/chroma_accuracy_bench.m.
'use strict';
const fs = require('fs');
const { EssentiaWASM, Essentia } = require('essentia.js');

const [samplesPath, outPath, srArg, wArg, hArg, harmArg] = process.argv.slice(2);
const SR = Number(srArg), W = Number(wArg), H = Number(hArg), harmonics = Number(harmArg);
const buf = fs.readFileSync(samplesPath);
const x = new Float32Array(buf.buffer, buf.byteOffset, buf.length / 4);
const F = x.length < W ? 0 : Math.floor((x.length - W) / H) + 1;
const es = new Essentia(EssentiaWASM);

const lines = [];
for (let j = 0; j < F; j++) {
  const frame = es.arrayToVector(x.subarray(j * H, j * H + W));
  const win = es.Windowing(frame, true, W, 'hann', 0, true);
  const mag = es.Spectrum(win.frame, W);
  const pk = es.SpectralPeaks(mag.spectrum, 0, 5000, 100, 40, 'magnitude', SR);
  const h = es.HPCP(pk.frequencies, pk.magnitudes, true, 500, harmonics, 5000, false, 40, false,
                    'unitMax', 440, SR, 12, 'squaredCosine', 1);
  const v = es.vectorToArray(h.hpcp);
  lines.push(Array.from(v, (a) => (Number.isFinite(a) ? a : 0).toPrecision(6)).join(' '));
  frame.delete(); win.frame.delete(); mag.spectrum.delete();
  pk.frequencies.delete(); pk.magnitudes.delete(); h.hpcp.delete();
}
fs.writeFileSync(outPath, lines.join('\n') + '\n');
