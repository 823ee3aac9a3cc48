/*
 * Keeps one list of GL functions and expands it twice: here into the function pointer members of
 * Api, and in Load into one lookup per member, so the table and its loader cannot drift apart. A
 * caller makes a context current, calls Load, and then reaches GL through the shared table, as in
 * gl::api.Clear(mask). Until Load has succeeded the pointers are null, and calling through one is
 * undefined. A new function takes one new entry in the list and nothing else, but the name is then
 * required: Load fails when a single one cannot be found.
 */
#pragma once
// The GL entry points the renderer uses, loaded through SDL_GL_GetProcAddress once a context
// is current. Types and constants come from SDL's GL header; the functions are reached only
// through gl::api, so nothing links against a GL library directly.
#include <SDL_opengl.h>

#include <string>

namespace zem::gl {

// X(return type, name without the "gl" prefix, parameter list)
#define ZEM_GL_FUNCTIONS(X)                                                                                            \
  X(const GLubyte*, GetString, (GLenum name))                                                                          \
  X(GLenum, GetError, ())                                                                                              \
  X(void, Finish, ())                                                                                                  \
  X(void, Flush, ())                                                                                                   \
  X(void, GetIntegerv, (GLenum pname, GLint * data))                                                                   \
  X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height))                                                 \
  X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height))                                                  \
  X(void, ReadBuffer, (GLenum mode))                                                                                   \
  X(void, DrawBuffers, (GLsizei n, const GLenum* bufs))                                                                \
  X(void, PolygonOffset, (GLfloat factor, GLfloat units))                                                              \
  X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                                                    \
  X(void, Clear, (GLbitfield mask))                                                                                    \
  X(void, Enable, (GLenum cap))                                                                                        \
  X(void, Disable, (GLenum cap))                                                                                       \
  X(void, BlendFuncSeparate, (GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha))                         \
  X(void, DepthMask, (GLboolean flag))                                                                                 \
  X(void, DepthFunc, (GLenum func))                                                                                    \
  X(void, CullFace, (GLenum mode))                                                                                     \
  X(void, FrontFace, (GLenum mode))                                                                                    \
  X(void, PixelStorei, (GLenum pname, GLint param))                                                                    \
  X(void, ReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels))              \
  X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices))                                \
  X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count))                                                       \
  X(void, GenBuffers, (GLsizei n, GLuint * buffers))                                                                   \
  X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers))                                                           \
  X(void, BindBuffer, (GLenum target, GLuint buffer))                                                                  \
  X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))                                \
  X(void, GenVertexArrays, (GLsizei n, GLuint * arrays))                                                               \
  X(void, DeleteVertexArrays, (GLsizei n, const GLuint* arrays))                                                       \
  X(void, BindVertexArray, (GLuint array))                                                                             \
  X(void, EnableVertexAttribArray, (GLuint index))                                                                     \
  X(void, VertexAttribPointer,                                                                                         \
    (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer))                \
  X(void, VertexAttribIPointer, (GLuint index, GLint size, GLenum type, GLsizei stride, const void* pointer))          \
  X(GLuint, CreateShader, (GLenum type))                                                                               \
  X(void, ShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length))              \
  X(void, CompileShader, (GLuint shader))                                                                              \
  X(void, GetShaderiv, (GLuint shader, GLenum pname, GLint * params))                                                  \
  X(void, GetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog))                      \
  X(void, DeleteShader, (GLuint shader))                                                                               \
  X(GLuint, CreateProgram, ())                                                                                         \
  X(void, AttachShader, (GLuint program, GLuint shader))                                                               \
  X(void, LinkProgram, (GLuint program))                                                                               \
  X(void, GetProgramiv, (GLuint program, GLenum pname, GLint * params))                                                \
  X(void, GetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog))                    \
  X(void, DeleteProgram, (GLuint program))                                                                             \
  X(void, UseProgram, (GLuint program))                                                                                \
  X(GLint, GetUniformLocation, (GLuint program, const GLchar* name))                                                   \
  X(void, Uniform1i, (GLint location, GLint v0))                                                                       \
  X(void, Uniform1f, (GLint location, GLfloat v0))                                                                     \
  X(void, Uniform2f, (GLint location, GLfloat v0, GLfloat v1))                                                         \
  X(void, Uniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2))                                             \
  X(void, Uniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3))                                 \
  X(void, UniformMatrix3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value))                \
  X(void, UniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value))                \
  X(void, GenTextures, (GLsizei n, GLuint * textures))                                                                 \
  X(void, DeleteTextures, (GLsizei n, const GLuint* textures))                                                         \
  X(void, BindTexture, (GLenum target, GLuint texture))                                                                \
  X(void, ActiveTexture, (GLenum texture))                                                                             \
  X(void, TexParameteri, (GLenum target, GLenum pname, GLint param))                                                   \
  X(void, TexImage2D,                                                                                                  \
    (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format,     \
     GLenum type, const void* pixels))                                                                                 \
  X(void, TexSubImage2D,                                                                                               \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,           \
     GLenum type, const void* pixels))                                                                                 \
  X(void, GenFramebuffers, (GLsizei n, GLuint * framebuffers))                                                         \
  X(void, DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers))                                                 \
  X(void, BindFramebuffer, (GLenum target, GLuint framebuffer))                                                        \
  X(void, FramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level))     \
  X(void, FramebufferRenderbuffer, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer)) \
  X(GLenum, CheckFramebufferStatus, (GLenum target))                                                                   \
  X(void, GenRenderbuffers, (GLsizei n, GLuint * renderbuffers))                                                       \
  X(void, DeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers))                                               \
  X(void, BindRenderbuffer, (GLenum target, GLuint renderbuffer))                                                      \
  X(void, RenderbufferStorageMultisample,                                                                              \
    (GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height))                            \
  X(void, BlitFramebuffer,                                                                                             \
    (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1,           \
     GLbitfield mask, GLenum filter))

// A plain table of pointers that holds no GL state. Load fills a local one and assigns it in one
// step, so the struct has to stay copyable and its default value has to mean that nothing is
// loaded. The members come from the list above in its order, GetString first and BlitFramebuffer
// last. Each has the GL name without the prefix, so glBindBuffer is called as
// api.BindBuffer(target, buffer), and the names stay clear of the prefixed prototypes a GL header
// may declare. A function that is not in the list has no member, so using it fails at compile
// time.
struct Api {
// Turns one entry into one member: X(void, Clear, (GLbitfield mask)) becomes void(APIENTRY*
// Clear)(GLbitfield mask) = nullptr. The parameter list brings its own parentheses, which keep its
// commas from splitting the macro arguments. APIENTRY is the calling convention GL functions use;
// where it differs from the default, a pointer declared without it would be called wrongly. Load
// casts the looked-up address to this very type, so the compiler cannot compare an entry with the
// real function: a wrong type or order of parameters in the list still builds and shows only when
// the call is made.
#define ZEM_GL_MEMBER(ret, name, params) ret(APIENTRY* name) params = nullptr;
  // Expands to the whole set of members. An entry without parameters, such as GetError with (),
  // gives an empty parameter list, and one that returns a pointer, such as GetString, needs no
  // special form because the return type is a macro argument of its own. The member macro is
  // dropped right after use so that it does not reach the files including this header, while
  // ZEM_GL_FUNCTIONS stays defined because Load expands it again with its own macro.
  ZEM_GL_FUNCTIONS(ZEM_GL_MEMBER)
#undef ZEM_GL_MEMBER
};

// The loaded entry points (shared by every context of the process: one driver).
extern Api api;

// Loads every entry point for the current context. False with the first missing name.
bool Load(std::string* error);

}  // namespace zem::gl
