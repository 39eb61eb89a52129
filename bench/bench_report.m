% SPDX-License-Identifier: MIT
% bench_report (what, build, tk, to, target)  One line of a benchmark: the
% module's and plain Octave's median times and their ratio, with the target
% ratio when one is given.
function bench_report (what, build, tk, to, target)
  line = sprintf ('%-44s %-3s module %8.4f s   Octave %8.4f s   ratio %.3f', what, build, tk, to, tk / to);
  if nargin >= 5
    mark = 'missed';
    if tk / to <= target
      mark = 'met';
    end
    line = sprintf ('%s (target <= %g: %s)', line, target, mark);
  end
  printf ('%s\n', line);
end
