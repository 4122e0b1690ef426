// The English texts of gating, for code that runs without the page's language service (tests,
// and the defaults of the binding helpers).

import { flattenCatalogue } from "../i18n/catalogue";
import en from "../i18n/en";
import { formatMessage } from "../i18n/format";
import type { Translate } from "./types";

let english: ReturnType<typeof flattenCatalogue> | null = null;

export const englishText: Translate = (key, params) => {
  english ??= flattenCatalogue(en);
  const entry = english.get(key);
  return entry === undefined ? key : formatMessage(entry, "en", params);
};
