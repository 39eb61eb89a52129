#!/bin/sh
# SPDX-License-Identifier: MIT
# A program that never answers, for the time limit of roundtrip.sh.
exec sleep 600
