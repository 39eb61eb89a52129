;;; midi-notation-mode.el --- Major mode for the MIDI text notation  -*- lexical-binding: t; -*-
;; SPDX-License-Identifier: MIT

;;; Commentary:

;; Highlighting for the MIDI text notation that mididis prints and midiasm
;; reads (see midi-notation(5)): records, keywords, field names, numbers,
;; note names, strings, hex data, comments and measure times each have a
;; face of their own.  A file whose first line that is neither blank nor a
;; comment begins with MFile opens in this mode, whatever its name.
;;
;; In a buffer that visits a file, M-x compile offers to run midiasm on it:
;; song.txt gives "midiasm song.txt song.mid".  Each report midiasm prints
;; (FILE:LINE: ...) is a link to its line, and M-x next-error goes to them
;; in turn.  A `compile-command' set as a file-local or directory-local
;; variable is used instead.
;;
;; Put this file on the `load-path' and add to your init file:
;;   (require 'midi-notation-mode)

;;; Code:

(require 'font-lock)
(defvar font-lock-beg)
(defvar font-lock-end)

(defgroup midi-notation nil
  "Editing the MIDI text notation of mididis and midiasm."
  :group 'languages)

(defface midi-notation-number-face
  `((t :inherit ,(if (facep 'font-lock-number-face) 'font-lock-number-face 'default)))
  "Face for numbers (decimal, 0x hexadecimal and $ bank numbers).")

(defface midi-notation-data-face
  '((t :inherit font-lock-builtin-face))
  "Face for the hex bytes of a data field.")

(defface midi-notation-time-face
  '((t :inherit font-lock-function-name-face))
  "Face for measure:beat:tick times.")

(defconst midi-notation-records
  '("MFile" "MTrk" "TrkEnd" "On" "Off" "PoPr" "PolyPr" "Par" "Param" "Pb" "PrCh"
    "ProgCh" "ChPr" "ChanPr" "SysEx" "Arb" "Meta" "SeqSpec" "SeqNr" "Tempo" "SMPTE"
    "TimeSig" "KeySig")
  "Words that begin a line or a record.")

(defconst midi-notation-keywords
  '("Text" "Copyright" "TrkName" "SeqName" "InstrName" "Lyric" "Marker" "Cue" "Unrec"
    "major" "minor")
  "Meta event types and key modes.")

(defconst midi-notation--number "[-+]?\\_<[0-9]+\\_>\\|\\_<0x[0-9a-f]+\\_>\\|\\$[1-8a-h]+\\_>")

(defun midi-notation--data-end ()
  "End of the data field that starts at point.
That is the end of the line, after every line that a final backslash
continues."
  (save-excursion
    (end-of-line)
    (while (and (eq (char-before) ?\\) (not (eobp)))
      (forward-line 1)
      (end-of-line))
    (point)))

(defconst midi-notation--time
  "[-+]?[0-9]+[ \t]*[:/][ \t]*[-+]?[0-9]+[ \t]*[:/][ \t]*[-+]?[0-9]+"
  "A measure:beat:tick time.")

(defvar midi-notation-font-lock-keywords
  `((,(concat "^[ \t]*" midi-notation--time) . 'midi-notation-time-face)
    ;; A record word glued to its time (10On, 1:0:0Off) has no symbol start
    ;; of its own; a plain time so glued is a number.
    (,(concat "^[ \t]*\\(?:" midi-notation--time "\\|\\([-+]?[0-9]+\\)\\)"
              "\\(" (regexp-opt midi-notation-records) "\\)\\_>")
     (1 'midi-notation-number-face nil t) (2 font-lock-keyword-face))
    ;; Data fields: hex bytes up to the end of the line and its continuations.
    (,(concat "\\(?:\\_<\\|^[ \t]*[-+]?[0-9]+\\|[:/][ \t]*[-+]?[0-9]+\\)"
              "\\(?:sysex\\|arb\\|seqspec\\|meta[ \t]+\\(0x[0-9a-f]+\\|[0-9]+\\|\\$[1-8a-h]+\\)\\)\\_>")
     (1 'midi-notation-number-face nil t)
     ("\\_<[0-9a-f]+\\_>" (midi-notation--data-end) nil (0 'midi-notation-data-face)))
    ("\\_<\\(?:n\\|note\\)=[ \t]*\\([a-g][#+b-]?[0-9]+\\)\\_>" 1 font-lock-constant-face)
    ("\\_<\\(?:ch\\|n\\|note\\|v\\|val\\|vol\\|c\\|con\\|p\\|prog\\)=" . font-lock-variable-name-face)
    (,(regexp-opt midi-notation-records 'symbols) . font-lock-keyword-face)
    (,(regexp-opt midi-notation-keywords 'symbols) . font-lock-type-face)
    (,midi-notation--number . 'midi-notation-number-face))
  "What `midi-notation-mode' highlights, in order of precedence.")

;; A # behind the letter of a note name (n=c#5) starts no comment.
(defconst midi-notation--syntax-propertize
  (syntax-propertize-rules
   ("\\_<\\(?:[nN]\\|[nN][oO][tT][eE]\\)=[ \t]*[a-gA-G]\\(#\\)" (1 "."))))

(defun midi-notation--extend-region ()
  "Widen the region to refontify to whole continued fields and strings."
  (let ((beg font-lock-beg) (end font-lock-end))
    (save-excursion
      (goto-char beg)
      (forward-line 0)
      (while (and (not (bobp))
                  (save-excursion (forward-line -1) (end-of-line) (eq (char-before) ?\\)))
        (forward-line -1))
      (setq beg (point))
      (goto-char end)
      (end-of-line)
      (while (and (eq (char-before) ?\\) (not (eobp)))
        (forward-line 1)
        (end-of-line))
      (setq end (point)))
    (when (or (< beg font-lock-beg) (> end font-lock-end))
      (setq font-lock-beg beg font-lock-end end)
      t)))

(defvar midi-notation-mode-syntax-table
  (let ((st (make-syntax-table)))
    (modify-syntax-entry ?# "<" st)
    (modify-syntax-entry ?\n ">" st)
    (modify-syntax-entry ?\" "\"" st)
    (modify-syntax-entry ?\\ "\\" st)
    (dolist (c '(?= ?: ?/ ?+ ?- ?$))
      (modify-syntax-entry c "." st))
    st)
  "Syntax table of `midi-notation-mode'.")

(defun midi-notation--compile-command (file)
  "The midiasm command line that writes the MIDI file of FILE.
song.txt gives \"midiasm song.txt song.mid\".  FILE is named relative to
`default-directory', where `compile' runs the command."
  (let ((name (file-relative-name file)))
    (format "midiasm %s %s"
            (shell-quote-argument name)
            (shell-quote-argument (concat (file-name-sans-extension name) ".mid")))))

;;;###autoload
(define-derived-mode midi-notation-mode prog-mode "MIDI-Notation"
  "Major mode for the MIDI text notation of mididis and midiasm.
See the manual page midi-notation(5).
\\[compile] offers to run midiasm on the file visited."
  :group 'midi-notation
  (setq-local comment-start "# ")
  (setq-local comment-start-skip "#+[ \t]*")
  (setq-local font-lock-defaults '(midi-notation-font-lock-keywords nil t))
  (setq-local font-lock-multiline t)
  (setq-local syntax-propertize-function midi-notation--syntax-propertize)
  (add-hook 'font-lock-extend-region-functions #'midi-notation--extend-region nil t)
  ;; File-local and directory-local variables are applied after this body
  ;; (by `run-mode-hooks'), so a `compile-command' set there still wins.
  (when buffer-file-name
    (setq-local compile-command (midi-notation--compile-command buffer-file-name))))

;;;###autoload
(add-to-list 'magic-mode-alist
             '("\\`\\(?:[ \t]*\\(?:#.*\\)?\n\\)*[ \t]*[Mm][Ff][Ii][Ll][Ee]\\_>" . midi-notation-mode))

(provide 'midi-notation-mode)

;;; midi-notation-mode.el ends here
