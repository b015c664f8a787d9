#!/usr/bin/env python3
"""An independent reader and writer of the encrypted backup container.

decrypt IN OUT PASSWORD: checks the header and every record's tag, writes the
plaintext to OUT and exits 1 when the file's size is not
42 + n + 16 * ceil(n / chunk).
encrypt IN OUT PASSWORD CHUNK ITERATIONS: writes IN as a container.
"""
import os
import struct
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC

MAGIC = b"ORVENENC"
HEADER = 42
TAG = 16


def key_for(password, salt, iterations):
    kdf = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=iterations)
    return kdf.derive(password.encode("utf-8"))


def nonce(prefix, index):
    return prefix + struct.pack(">I", index)


def aad(header, index, final):
    return header + struct.pack("<I", index) + bytes([1 if final else 0])


def decrypt(src, dst, password):
    data = open(src, "rb").read()
    header = data[:HEADER]
    assert header[:8] == MAGIC and header[8] == 1 and header[9] == 1, "header"
    iterations, = struct.unpack("<I", header[10:14])
    salt, prefix = header[14:30], header[30:38]
    chunk, = struct.unpack("<I", header[38:42])
    gcm = AESGCM(key_for(password, salt, iterations))
    body = data[HEADER:]
    record = chunk + TAG
    records = [body[i:i + record] for i in range(0, len(body), record)]
    plain = b"".join(
        gcm.decrypt(nonce(prefix, i), r, aad(header, i, i == len(records) - 1)) for i, r in enumerate(records))
    open(dst, "wb").write(plain)
    n = len(plain)
    expected = HEADER + n + TAG * -(-n // chunk)
    if len(data) != expected:
        print(f"size {len(data)}, formula {expected}", file=sys.stderr)
        return 1
    return 0


def encrypt(src, dst, password, chunk, iterations):
    plain = open(src, "rb").read()
    salt, prefix = os.urandom(16), os.urandom(8)
    header = MAGIC + bytes([1, 1]) + struct.pack("<I", iterations) + salt + prefix + struct.pack("<I", chunk)
    gcm = AESGCM(key_for(password, salt, iterations))
    chunks = [plain[i:i + chunk] for i in range(0, len(plain), chunk)] or [b""]
    out = header + b"".join(
        gcm.encrypt(nonce(prefix, i), c, aad(header, i, i == len(chunks) - 1)) for i, c in enumerate(chunks))
    open(dst, "wb").write(out)
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "decrypt":
        sys.exit(decrypt(sys.argv[2], sys.argv[3], sys.argv[4]))
    sys.exit(encrypt(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6])))
