// Whether a name read from cluster data can be an object's name (a DNS-1123
// subdomain): anything else is shown as text and never made a link.
const SUBDOMAIN = /^[a-z0-9]([-a-z0-9]*[a-z0-9])?(\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*$/;

export const isObjectName = (name: string): boolean => name.length <= 253 && SUBDOMAIN.test(name);
