#!/usr/bin/env bash
echo "no verdict" >&2; exit 1
