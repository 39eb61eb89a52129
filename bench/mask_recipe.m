% SPDX-License-Identifier: MIT
% mask_recipe  How masks of weak and out-of-band bins hold up on music with
% quiet passages: the figures of the README's masking paragraph and of the
% help of chroma_kernel. Piano chords (C, F, G, Am, Dm, E, one second each)
% are rendered by timidity three times over, at velocities 100, 30 and 10
% (about 17 and 33 dB quieter), in tune and bent by +0.25, -0.3 and +0.4
% semitone. For each mask and passage it prints the share of frames left
% with no bin, how many chords have their three notes as the three strongest
% classes, and the tuning offset of the passage alone (and of the whole).
% Needs timidity with the freepats configuration (TIMIDITY_CONFIG, default
% /etc/timidity/freepats.cfg).
%   mask_recipe (moddir) uses the modules built into moddir. From the
%   repository:
%     octave-cli --eval "addpath('bench'); mask_recipe('build/plain/mex/oct')"
function mask_recipe (moddir)
  addpath (moddir);
  addpath (fullfile (fileparts (mfilename ('fullpath')), '..', 'tests', 'mex', 'octave_support'));
  if (isempty (getenv ('TIMIDITY_CONFIG')))
    setenv ('TIMIDITY_CONFIG', '/etc/timidity/freepats.cfg');
  end
  chords = [60 64 67; 65 69 72; 55 59 62; 57 60 64; 62 65 69; 64 68 71];
  velocity = [100 30 10];
  notes = []; passage = [];
  for p = 1:numel (velocity)
    for k = 1:rows (chords)
      s = numel (passage);
      for key = chords(k,:)
        notes(end+1,:) = [s, 1, key, velocity(p)];
      end
      passage(end+1) = p;
    end
  end
  masks = {'whole piece 0.01', @(A, I) A > 0.01 * max (A(:)) & I > 50 & I < 5000};
  for rel = [0.01 0.003 0.03]
    for fl = [1e-5 1e-4 1e-3]
      masks(end+1,:) = {sprintf('frame %.3g, floor %.0e', rel, fl), ...
                        @(A, I) A >= rel * max (A, [], 1) & A > fl & I > 50 & I < 5000};
    end
  end
  for bend = [0, 0.25, -0.3, 0.4]
    [x, SR] = render_notes (notes, bend);
    [I, S] = instfreq_kernel (x, 2048, 2048, 256, SR, 1025);
    A = abs (S);
    t = ((0:columns (I) - 1) * 256 + 1024) / SR;
    sel = cell (1, numel (velocity));
    for p = 1:numel (velocity)
      s = find (passage == p);
      sel{p} = t > s(1) - 1 + 0.15 & t < s(end) - 0.15;
    end
    if (bend == 0)
      for p = 1:numel (velocity)
        printf ('passage %d (velocity %d): strongest bin %.2e, %.1f dB below passage 1\n', p, ...
                velocity(p), max (max (A(:,sel{p}))), ...
                20 * log10 (max (max (A(:,sel{1}))) / max (max (A(:,sel{p})))));
      end
    end
    printf ('bend %+.2f semitone: share of empty frames, chords right, offset per passage\n', bend);
    for m = 1:rows (masks)
      keep = masks{m,2} (A, I);
      [C, off] = chroma_kernel (I .* keep, A, 12);
      line = sprintf ('  %-24s whole %+.2f', masks{m,1}, off);
      for p = 1:numel (velocity)
        right = 0;
        for k = find (passage == p)
          f = t > k - 1 + 0.15 & t < k - 0.15;
          [~, order] = sort (sum (C(:,f), 2), 'descend');
          right += isequal (sort (order(1:3)' - 1), sort (mod (chords(mod (k - 1, rows (chords)) + 1,:) - 57, 12)));
        end
        [~, offp] = chroma_kernel (I(:,sel{p}) .* keep(:,sel{p}), A(:,sel{p}), 12);
        line = [line sprintf('  | %d: %3.0f%% %d/%d %+.2f', p, 100 * mean (! any (keep(:,sel{p}))), ...
                             right, nnz (passage == p), offp)];
      end
      disp (line);
    end
  end
end
