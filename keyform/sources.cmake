# SPDX-License-Identifier: Apache-2.0 OR MIT
# The standard key files (SubjectPublicKeyInfo, PKCS#8) without OpenSSL, for
# the tool and the Python module; base64 is the tool's armor's too.
set(TAMOK_KEYFORM_SOURCES keyform/base64.cpp keyform/keyform.cpp)
