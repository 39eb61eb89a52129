## SPDX-License-Identifier: MIT
## Copyright (C) 2026 The midikit authors

% build_modules  Compiles every extension module of this folder.
%   names = build_modules (outdir) builds each module listed in modules.txt
%   into outdir (default: this folder) and returns the module names. Runs in
%   MATLAB, with the separate-complex interface (-R2017b) and 32-bit array
%   sizes (-compatibleArrayDims) that the MEX layer (host_mex.h) is written
%   for, and in GNU Octave, whose mex command is mkoctfile --mex. The compiler
%   flags come from the "flags" line of modules.txt. Modules with a
%   compile-time choice get the one modules.txt gives for the platform.
%   Each module's help file (help/NAME.m: help text and self-tests) is
%   copied beside it, so that help NAME works there.
%   (Octave users get the faster native build from the CMake build; see the
%   README.)
function names = build_modules (outdir)
  here = fileparts (mfilename ('fullpath'));
  if nargin < 1 || isempty (outdir)
    outdir = here;
  end
  [names, flags, defines] = read_module_list (fullfile (here, 'modules.txt'), platform ());
  if ~exist (outdir, 'dir')
    mkdir (outdir);
  end
  isoctave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;
  if isoctave
    % mkoctfile takes its compiler flags from the environment.
    oldflags = getenv ('CXXFLAGS');
    setenv ('CXXFLAGS', flags);
    cleanup = onCleanup (@() setenv ('CXXFLAGS', oldflags));
  end
  for i = 1:numel (names)
    name = names{i};
    src = fullfile (here, [name '.cpp']);
    if isoctave
      % Octave's mex is mkoctfile --mex; it names the output with -o.
      status = mex (['-I' here], defines{i}{:}, '-o', fullfile (outdir, [name '.mex']), src);
      if status ~= 0
        error ('build_modules: %s failed to build', name);
      end
    else
      mex ('-R2017b', '-compatibleArrayDims', '-outdir', outdir, ...
           '-output', name, ['-I' here], defines{i}{:}, ['CXXFLAGS=$CXXFLAGS ' flags], src);
    end
    copyfile (fullfile (here, 'help', [name '.m']), outdir);
  end
end

% The module names, the compiler flags and each module's -D options, from
% modules.txt: one module a line (its name first, then for a module with a
% compile-time choice its setting, the usual value and PLATFORM=VALUE
% exceptions), the flags on the line that starts with "flags", and comments
% after "#".
function [names, flags, defines] = read_module_list (file, plat)
  lines = strsplit (fileread (file), sprintf ('\n'));
  names = {};
  defines = {};
  flags = '';
  for i = 1:numel (lines)
    words = strsplit (strtrim (lines{i}));
    if isempty (words{1}) || words{1}(1) == '#'
      continue;
    end
    if strcmp (words{1}, 'flags')
      flags = strjoin (words(2:end), ' ');
      continue;
    end
    names{end + 1} = words{1};
    defines{end + 1} = {};
    if numel (words) >= 3
      value = words{3};
      for w = words(4:end)
        pv = strsplit (w{1}, '=');
        if strcmp (pv{1}, plat)
          value = pv{2};
        end
      end
      defines{end} = {upper(['-D' words{2} '_' value])};
    end
  end
end

% The platform as modules.txt names it: SYSTEM-PROCESSOR.
function p = platform ()
  if exist ('OCTAVE_VERSION', 'builtin') ~= 0
    host = computer ();    % the canonical host type, x86_64-pc-linux-gnu
    if ~isempty (strfind (host, 'darwin'))
      sys = 'macos';
    elseif ~isempty (strfind (host, 'mingw'))
      sys = 'windows';
    else
      sys = 'linux';
    end
    if strncmp (host, 'x86_64', 6)
      cpu = 'x86_64';
    elseif ~isempty (regexp (host, '^i[3-6]86', 'once'))
      cpu = 'i386';
    else
      cpu = 'arm64';
    end
  else
    arch = computer ('arch');
    systems = struct ('glnxa64', 'linux-x86_64', 'glnx86', 'linux-i386', ...
                      'maci64', 'macos-x86_64', 'maci', 'macos-i386', ...
                      'maca64', 'macos-arm64', 'win64', 'windows-x86_64', ...
                      'win32', 'windows-i386');
    p = systems.(arch);
    return;
  end
  p = [sys '-' cpu];
end
