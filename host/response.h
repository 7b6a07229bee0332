// host/response.h: the captured response that fetch fills and the bridge walks: its body (a
// byte buffer from Tcl's allocator, no terminator) and the Content-Type value the body's
// charset comes from. A walk holds the body it reads, which then outlives its replacement.
#ifndef PELARO_HOST_RESPONSE_H
#define PELARO_HOST_RESPONSE_H

#include <cstddef>

/// Room for `more` bytes behind the body, grown geometrically; false when the body would pass
/// nubo's limit on one body, and then it is as it was.
bool response_reserve(size_t more);

/// Appends `n` bytes, for which response_reserve made room.
void response_append(const char* bytes, size_t n);

/// The body becomes a copy of `n` bytes (a present body, also when `n` is 0).
void response_replace(const char* bytes, size_t n);

/// No body any more.
void response_drop();

/// The current body, held: it stays as it is (neither freed nor moved) until
/// response_let_go(bytes), whatever the response does meanwhile. NULL when there is none.
const char* response_hold(size_t* length);
void response_let_go(const char* bytes);

/// The current response's own Content-Type value as it came, for the charset parameter in it;
/// NULL when that response had no such field, or when the body or the type was set by the
/// script. A later field replaces an earlier one; NULL forgets it.
const char* response_type_field();
void response_set_type_field(const char* value);

#endif
