% SPDX-License-Identifier: MIT
% Checks each named extension module as a user of an installed build or
% package meets it: the compiled module is what runs; its help file lies
% beside it and opens with the help text (the first comment block is all
% MATLAB shows); help shows the call form from texinfo; lookfor finds the
% first sentence; test NAME passes every block; demo NAME runs. Ends
% octave-cli with status 0 when every module passes, 1 otherwise. The
% functions (written in Octave's language) get the same checks but the
% first two: each is its own help file.
function check_help (names, functions)
  status = 1;
  if (nargin < 2)
    functions = {};
  end
  try
    for i = 1:numel (names)
      check_one (names{i}, true);
    end
    for i = 1:numel (functions)
      check_one (functions{i}, false);
    end
    status = 0;
  catch err
    fprintf (stderr, "check_help: %s\n", err.message);
  end
  exit (status);
end

function check_one (name, compiled)
  where = which (name);
  [dir, ~, ext] = fileparts (where);
  if (compiled && ! any (strcmp (ext, {".mex", ".oct"})))
    error ("%s: the compiled module is not what runs (%s)", name, where);
  end
  file = fullfile (dir, [name ".m"]);
  if (! exist (file, "file"))
    error ("%s: no help file beside %s", name, where);
  end
  lines = strsplit (fileread (file), "\n");
  if (! strcmp (lines{1}, "% -*- texinfo -*-"))
    error ("%s: %s does not open with its texinfo help", name, file);
  end

  [~, format] = get_help_text (name);
  out = evalc (sprintf ("help %s", name));
  if (! strcmp (format, "texinfo") || isempty (regexp (out, ["= " name " \\("], "once")))
    error ("%s: help shows no call form:\n%s", name, out);
  end

  word = lookfor_word (name);
  found = lookfor (word);
  if (! any (strcmp (found, name)))
    error ("%s: lookfor %s does not find it", name, word);
  end

  [n, nmax] = test (name, "quiet", stdout);
  if (nmax == 0 || n != nmax)
    error ("%s: %d of %d self-tests pass", name, n, nmax);
  end

  [~, idx] = test (name, "grabdemo");
  if (numel (idx) < 2)
    error ("%s: no demo", name);
  end
  evalc ("demo (name, 1)");
  printf ("%s: help, lookfor %s, %d self-tests and the demo pass\n", name, word, nmax);
end

% What a researcher would type to find each module; for a module not listed
% here, the longest word of its first sentence.
function word = lookfor_word (name)
  words = struct ("instfreq_kernel", "spectrogram", "pitchtrack_kernel", "pitch candidates",
                  "chroma_kernel", "chromagram", "boxoverlap_kernel", "rectangles",
                  "unitsum_kernel", "sum to one", "rowscale_kernel", "every row",
                  "midi_notes", "MIDI file", "instfreq_spectrogram", "spectrogram",
                  "audio_chromagram", "chromagram", "pitch_track", "pitch track",
                  "chroma_picture", "picture", "chroma_mask", "partials");
  if (isfield (words, name))
    word = words.(name);
  else
    w = regexp (get_first_help_sentence (name), '[A-Za-z]+', "match");
    [~, i] = max (cellfun (@numel, w));
    word = w{i};
  end
end
