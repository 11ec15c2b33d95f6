// Hides the password of every address with credentials in a text:
// "http://user:secret@host:8080" reads "http://user:********@host:8080".
// A JSON-escaped character inside the password is part of it.
const CREDENTIALS = /([A-Za-z][A-Za-z0-9+.-]*:\/\/[^\s"/?#@:\\]*:)(?:\\.|[^\s"/?#@\\])*@/g;

export function maskPasswords(text: string): string {
  return text.replace(CREDENTIALS, "$1********@");
}
