// Reply header parsing and quoting.
