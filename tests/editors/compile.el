;;; compile.el --- M-x compile with midiasm on a notation file with faults  -*- lexical-binding: t; -*-
;; SPDX-License-Identifier: MIT
;; Run as: emacs --batch -Q -l compile.el BAD RESULT LINE...
;;     or: emacs --batch -Q -L EDITORS/emacs -l compile.el --mode BAD RESULT LINE...
;; Without --mode, runs `compile' with "midiasm BAD BAD.mid" typed by hand and
;; no set-up of its own.  With --mode, visits BAD in midi-notation-mode, whose
;; `compile-command' must be that same line, and runs M-x compile as offered;
;; a copy of BAD with a file-local `compile-command', and one under a
;; .dir-locals.el that sets it, must keep theirs.  Either way BAD.mid must be
;; written and `next-error' once for each LINE must visit BAD at that line.
;; Failures go to RESULT, one a line; the exit status is 0 only when there
;; are none.

(require 'compile)

(defun compile-check--run (bad want typed)
  "Compile BAD with the command TYPED, or if nil with the one `compile' offers.
Then `next-error' once for each line in WANT.  Return the failures."
  (let* ((failures nil) (landed nil)
         (mid (concat (file-name-sans-extension bad) ".mid"))
         (buf (progn
                (when (file-exists-p mid) (delete-file mid))
                (if typed
                    (let ((default-directory (file-name-directory bad)))
                      (compile typed))
                  ;; M-x compile RET: the offer taken as it is.
                  (let ((compilation-read-command nil))
                    (call-interactively #'compile))))))
    (let ((proc (get-buffer-process buf)) (waited 0))
      (while (and proc (process-live-p proc) (< waited 600))
        (accept-process-output proc 0.1)
        (setq waited (1+ waited))))
    ;; The sentinel and the parse of the last lines.
    (accept-process-output nil 0.2)
    (with-current-buffer buf
      (compilation--ensure-parse (point-max)))
    (unless (file-exists-p mid)
      (push (format "%s not written" mid) failures))
    (setq next-error-last-buffer buf)
    ;; Where each jump lands, seen from the buffer it lands in.
    (add-hook 'next-error-hook
              (lambda () (setq landed (cons (buffer-file-name) (line-number-at-pos)))))
    (let ((n 0))
      (dolist (line want)
        (setq n (1+ n))
        (condition-case err
            (progn
              (setq landed nil)
              (next-error 1 (= n 1))
              (unless (equal landed (cons bad line))
                (push (format "report %d: at %s, not line %d" n landed line) failures)))
          (error (push (format "report %d (line %d): %s" n line (error-message-string err))
                       failures))))
      ;; No report beyond those.
      (condition-case nil
          (progn (next-error 1)
                 (push (format "a report beyond the %d expected, at %s" n landed)
                       failures))
        (error nil)))
    (when failures
      (push (with-current-buffer buf (buffer-string)) failures))
    failures))

(defun compile-check--own-command (file want)
  "Visit FILE and return a failure unless its `compile-command' is WANT.
The mode is then set again by hand, after which WANT must still hold."
  (with-current-buffer (find-file-noselect file)
    (prog1
        (cond ((not (eq major-mode 'midi-notation-mode))
               (format "%s: mode %s" file major-mode))
              ((not (equal compile-command want))
               (format "%s: compile-command %S, not %S" file compile-command want))
              ((progn (midi-notation-mode) (not (equal compile-command want)))
               (format "%s, mode set again: compile-command %S, not %S"
                       file compile-command want)))
      (kill-buffer))))

(let* ((mode (equal (car command-line-args-left) "--mode"))
       (args (if mode (cdr command-line-args-left) command-line-args-left))
       (bad (expand-file-name (nth 0 args))) (result (nth 1 args))
       (want (mapcar #'string-to-number (nthcdr 2 args)))
       (typed (format "midiasm %s %s.mid"
                      (shell-quote-argument (file-name-nondirectory bad))
                      (shell-quote-argument (file-name-base bad))))
       (failures nil))
  (setq command-line-args-left nil)
  (if (not mode)
      (setq failures (compile-check--run bad want typed))
    (require 'midi-notation-mode)
    (let* ((dir (file-name-directory bad))
           (local (expand-file-name "local.txt" dir))
           (sub (expand-file-name "dirlocal/" dir)))
      (with-temp-file local
        (insert-file-contents bad)
        (goto-char (point-max))
        ;; Split so that loading this file finds no local variables list in it.
        (insert "# Local " "Variables:\n# compile-command: \"make local.mid\"\n# End:\n"))
      (make-directory sub t)
      (copy-file bad (expand-file-name "song.txt" sub) t)
      (with-temp-file (expand-file-name ".dir-locals.el" sub)
        (insert "((midi-notation-mode . ((compile-command . \"make song.mid\"))))\n"))
      (dolist (f (list (compile-check--own-command local "make local.mid")
                       (compile-check--own-command (expand-file-name "song.txt" sub)
                                                   "make song.mid")
                       (with-temp-buffer
                         (midi-notation-mode)
                         (when (local-variable-p 'compile-command)
                           (format "a buffer with no file: compile-command %S"
                                   compile-command)))))
        (when f (push f failures))))
    (with-current-buffer (find-file-noselect bad)
      (if (not (eq major-mode 'midi-notation-mode))
          (push (format "mode of %s: %s" bad major-mode) failures)
        (unless (equal compile-command typed)
          (push (format "compile-command %S, not %S" compile-command typed) failures))
        (setq failures (append (compile-check--run bad want nil) failures)))))
  (with-temp-file result
    (dolist (f (reverse failures)) (insert f "\n")))
  (kill-emacs (if failures 1 0)))
