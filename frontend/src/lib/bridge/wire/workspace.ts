// A JSON value as a workspace document and the label-set snapshots carry it.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
