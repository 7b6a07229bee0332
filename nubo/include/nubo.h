/* nubo.h: the web client library: URL parser, HTTP client over libcurl, HTML tag tokenizer
 * and string helpers. One thread at a time: nothing in the library takes a lock (its clients
 * share one connection cache, and its results and settings live in process-wide state), and
 * every callback runs on the calling thread. */
#ifndef NUBO_H
#define NUBO_H

#include <stddef.h>

#ifndef NUBO_NOEXCEPT
#ifdef __cplusplus
#define NUBO_NOEXCEPT noexcept
#else
#define NUBO_NOEXCEPT
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A parsed absolute URL. Every string is owned by the record; release it with Nubo_Free_URL. */
typedef struct NuboURL {
    char* protocol;   /* the scheme, as written ("http") */
    char* host;       /* host name, IPv4 address, or bracketed IPv6 address */
    int port;         /* 0 when the URL names none */
    char* path;       /* from the first "/", "?" or "#" on; "/" when there is none */
} NuboURL;

struct NuboClientState;

/* A client for one location. The members describe where it points now: after a followed
 * redirect, the new location. Read them; never write or free them. */
typedef struct NuboClient {
    char* protocol;
    char* hostname;
    int port;         /* 0 when the location names none */
    char* path;
    struct NuboClientState* state;
} NuboClient;

/* Event handlers; each gets the client first.
 * "status":   void (*)(NuboClient*, int code)
 * "header":   void (*)(NuboClient*, const char* name, const char* value)
 * "data":     void (*)(NuboClient*, const char* bytes, unsigned length)
 * "redirect": void (*)(NuboClient*) */
typedef void (*Nubo_Handler)(void);
typedef void (*Nubo_Status_Handler)(NuboClient*, int);
typedef void (*Nubo_Header_Handler)(NuboClient*, const char*, const char*);
typedef void (*Nubo_Data_Handler)(NuboClient*, const char*, unsigned);
typedef void (*Nubo_Redirect_Handler)(NuboClient*);

/* Tokenizer callbacks: a tag (an end tag's name begins with "/") with its attribute text as
 * written in the source, or NULL when it has none; a run of text, NUL-terminated UTF-8. */
typedef void (*Nubo_Tag_Callback)(const char* name, const char* attributes);
typedef void (*Nubo_Text_Callback)(const char* text);

/// Turns one line per request, response status and redirect on standard error on (1) or off.
void Nubo_Do_Debug(int on) NUBO_NOEXCEPT;

/// Prepares the HTTP layer, before any client exists; 0. libcurl itself is initialised by the
/// first Nubo_Create, which returns NULL when that fails.
int Nubo_Library_Init(void) NUBO_NOEXCEPT;

/// Sets the User-Agent field of every request sent afterwards (the text is copied); NULL or ""
/// sends none, which is the setting until the first call. 0, or -1 for a text with a control
/// character other than tab, which would break the request.
int Nubo_Set_User_Agent(const char* agent) NUBO_NOEXCEPT;

/// Parses an absolute URL. The caller releases the result with Nubo_Free_URL; NULL when the
/// text is not an absolute URL.
NuboURL* Nubo_Parse_URL(const char* text) NUBO_NOEXCEPT;

/// Releases a parsed URL; NULL is a no-op.
void Nubo_Free_URL(NuboURL* url) NUBO_NOEXCEPT;

/// A client for protocol://host[:port]/ (port 0: the protocol's default). The caller releases
/// it with Nubo_Free_Client; NULL when no client can be made (unknown protocol, no memory).
NuboClient* Nubo_Create(const char* protocol, const char* host,
                        int port) NUBO_NOEXCEPT;

/// Releases a client; its connection goes back to the shared cache for later clients to the
/// same host. NULL is a no-op; a client released inside its own handler goes when its
/// exchange ends.
void Nubo_Free_Client(NuboClient* client) NUBO_NOEXCEPT;

/// Registers the handler of "status", "header", "data" or "redirect"; 0, or -1 for another
/// event name. A later registration for the same event replaces the earlier one.
int Nubo_On(NuboClient* client, const char* event, Nubo_Handler handler) NUBO_NOEXCEPT;

/// Has Nubo_Send_Request follow redirects itself, raising "redirect" for each; 0.
int Nubo_HTTP_Enable_Redirect(NuboClient* client) NUBO_NOEXCEPT;

/// Sets the request method (the text is copied); 0, or -1 for a NULL argument or a method
/// that is not an HTTP token.
int Nubo_Set_Method(NuboClient* client, const char* method) NUBO_NOEXCEPT;

/// Sets the request path (the text is copied); 0, or -1 for a NULL argument.
int Nubo_Set_Path(NuboClient* client, const char* path) NUBO_NOEXCEPT;

/// Runs the whole exchange, calling the handlers as the response arrives; 0 when the final
/// response arrived whole (whatever its status), non-zero when the exchange did not complete:
/// no response (refused, not resolved, TLS failure, time-out), a transfer broken after the
/// status line (reset, short body, bad chunked framing, silence past the idle limit, a header
/// libcurl cannot hold), a Content-Length that is not 1*DIGIT below 2^63 (no byte of that
/// body is handed on), a content coding other than gzip and deflate, or a gzip or deflate
/// stream that is not valid, fails its check or does not reach its end (bytes after a whole
/// stream are passed over), a body past NUBO_MAX_BODY, a redirect refused (not http or https,
/// user information, a CR in the Location) or past the redirect cap, or the whole exchange,
/// redirects included, past its total time limit (60 s), decoding included.
int Nubo_Send_Request(NuboClient* client) NUBO_NOEXCEPT;

/// Tokenizes `length` bytes of HTML (bytes may be NULL when length is 0), calling `tag` and
/// `text` in document order before it returns; 0. A NULL callback is skipped.
int Nubo_Tag_Parse(const char* bytes, size_t length, Nubo_Tag_Callback tag,
                   Nubo_Text_Callback text) NUBO_NOEXCEPT;

/// The decoded value of attribute `name` in an attribute text, or NULL when it is absent.
/// The value is owned by the library and stays valid until the next call.
const char* Nubo_Tag_Attr(const char* attributes, const char* name) NUBO_NOEXCEPT;

/// The most bytes of one response body, counted as they are handed to the "data" handler
/// (after content decoding, so that a small compressed body cannot expand without end), and
/// for a content-coded body also as they arrive and as each stage of its decoding makes them
/// (bytes that the next stage passes over after its stream's end included): past it the
/// transfer stops and Nubo_Send_Request reports failure.
#define NUBO_MAX_BODY ((size_t)64 << 20)

/// The encoding of an HTML document, as the HTML standard sniffs it: a byte order mark; then
/// the charset parameter of `content_type`, the Content-Type field's whole value as it came
/// (NULL when there is none; a value without the parameter, or a label that names no
/// encoding, is passed over); then a <meta charset> or <meta
/// http-equiv=content-type content=...> declaration (the prescan of the first 1024 bytes,
/// then the first one the parser would meet later in the document; one naming UTF-16 means
/// UTF-8); then, when `detect` is non-zero, UTF-8 for a document that is valid UTF-8; else
/// windows-1252. Returns the Encoding Standard's name of the encoding ("UTF-8",
/// "windows-1252", "Shift_JIS", ...), a static string that Nubo_Decode always accepts.
const char* Nubo_Sniff_Encoding(const char* bytes, size_t length, const char* content_type,
                                int detect) NUBO_NOEXCEPT;

/// Decodes `length` bytes in `encoding` (a canonical name or any label of it) to UTF-8, as the
/// Encoding Standard's decode does: a leading byte order mark is dropped and names the
/// encoding, and every invalid sequence becomes U+FFFD. Returns a malloc'd buffer of
/// *out_length bytes followed by a NUL, which the caller frees; NULL when the label names no
/// encoding or memory ran out.
char* Nubo_Decode(const char* bytes, size_t length, const char* encoding,
                  size_t* out_length) NUBO_NOEXCEPT;

/// `str1` followed by `str2`, from malloc; the caller frees it. NULL when memory ran out.
char* __Nubo_Concat(const char* str1, const char* str2) NUBO_NOEXCEPT;

/// The three strings joined, from malloc; the caller frees it. NULL when memory ran out.
char* __Nubo_Concat3(const char* str1, const char* str2, const char* str3) NUBO_NOEXCEPT;

/// A copy of `str`, from malloc; the caller frees it. NULL when memory ran out.
char* __Nubo_Strdup(const char* str) NUBO_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
