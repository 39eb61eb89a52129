;;; compile.el --- M-x compile with midiasm on a notation file with faults  -*- lexical-binding: t; -*-
;; SPDX-License-Identifier: MIT
;; Run as: emacs --batch -Q -l compile.el BAD RESULT LINE...
;; Runs `compile' with "midiasm BAD BAD.mid" and no set-up of its own, then
;; `next-error' once for each LINE: each must visit BAD at that line.
;; Failures go to RESULT, one a line; the exit status is 0 only when there
;; are none.

(require 'compile)

(let* ((args command-line-args-left)
       (bad (expand-file-name (nth 0 args))) (result (nth 1 args))
       (want (mapcar #'string-to-number (nthcdr 2 args)))
       (failures nil) (landed nil))
  (setq command-line-args-left nil)
  (let* ((default-directory (file-name-directory bad))
         (buf (compile (format "midiasm %s %s.mid"
                               (shell-quote-argument (file-name-nondirectory bad))
                               (shell-quote-argument (file-name-base bad))))))
    (let ((proc (get-buffer-process buf)) (waited 0))
      (while (and proc (process-live-p proc) (< waited 600))
        (accept-process-output proc 0.1)
        (setq waited (1+ waited))))
    ;; The sentinel and the parse of the last lines.
    (accept-process-output nil 0.2)
    (with-current-buffer buf
      (compilation--ensure-parse (point-max)))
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
      (push (with-current-buffer buf (buffer-string)) failures)))
  (with-temp-file result
    (dolist (f (reverse failures)) (insert f "\n")))
  (kill-emacs (if failures 1 0)))
