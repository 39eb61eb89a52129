## SPDX-License-Identifier: MIT
## [R, SR, tools, corpus] = melody_renderings (build)  The benchmarks' set
## of single-channel corpus melodies (channels with no two notes at once,
## from 50 to 89), each cut out of its file's text (mididis | awk |
## midiasm) and rendered by timidity with freepats as a piano (General MIDI
## 0), violin (40), clarinet (71) and distorted guitar (30), 22050 Hz mono.
## R holds a row per rendering: {melody, sound, samples, notes}. Puts the
## modules of BUILD (absolute), the functions and the tests' helpers on the
## path; TOOLS and CORPUS are the programs and the folder it rendered with.
## Environment: MIDI_CORPUS_DIR (default ../shared/corpus/midi), TIMIDITY,
## TIMIDITY_CONFIG (default timidity, /etc/timidity/freepats.cfg).
function [R, SR, tools, corpus] = melody_renderings (build)
  here = fileparts (mfilename ("fullpath"));
  addpath (fullfile (build, "mex", "oct"));
  addpath (fullfile (here, "..", "mex", "functions"));
  addpath (fullfile (here, "..", "tests", "mex", "octave_support"));
  tools = struct ("mididis", fullfile (build, "mididis", "mididis"),
                  "midiasm", fullfile (build, "midiasm", "midiasm"),
                  "timidity", env_or ("TIMIDITY", "timidity"),
                  "config", env_or ("TIMIDITY_CONFIG", "/etc/timidity/freepats.cfg"));
  corpus = env_or ("MIDI_CORPUS_DIR", fullfile (here, "..", "..", "shared", "corpus", "midi"));
  melodies = {"pianobooster__04-FrereJacques.mid", 4; "pianobooster__02-LavendersBlue.mid", 4;
              "chuck-data__bwv772.mid", 6; "freedink-data__18.mid", 2;
              "openttd-openmsx__the_fast_route.mid", 2; "pangzero__UPiPang.mid", 5;
              "kobodeluxe-data__test2.mid", 1; "openttd-openmsx__flying_scotsman.mid", 1};
  programs = {0, "piano"; 40, "violin"; 71, "clarinet"; 30, "guitar"};
  R = {};
  for i = 1:rows (melodies)
    for k = 1:rows (programs)
      [x, SR, N] = render_melody (fullfile (corpus, melodies{i,1}), melodies{i,2}, programs{k,1}, tools);
      R(end+1,:) = {strrep(melodies{i,1}, ".mid", ""), programs{k,2}, x, N};
    endfor
  endfor
endfunction

function v = env_or (name, default)
  v = getenv (name);
  if (isempty (v))
    v = default;
  endif
endfunction
