"""The binding's version, the version of the library it is made for."""

# The one place of the version: the package metadata reads it from here, and
# the major version the binding accepts of the library comes from it.
__version__ = "1.0.0"
