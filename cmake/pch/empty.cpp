// Compiles nothing: the owner of a precompiled header (cmake/pch.cmake).
