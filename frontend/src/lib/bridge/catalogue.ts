// The catalogue of the interface language as the bridge reads it: its failure texts and the
// page's own dialogs are shown through it. The language service installs it when the page script
// loads; until then the core's English failure texts stand in.

import { englishErrorTexts, type MessageCatalogue } from "./coreErrors";

let catalogue: MessageCatalogue = {
  language: () => "en",
  text: (key, params) => (englishErrorTexts[key] ?? key).replace(/\{(\w+)\}/g, (whole, name: string) => params[name] ?? whole),
  joinList: (items) => (items.length <= 1 ? items.join("") : `${items.slice(0, -1).join(", ")} and ${items[items.length - 1]}`),
};

/** The language service installs the catalogue of the interface language here. */
export function setMessageCatalogue(next: MessageCatalogue): void {
  catalogue = next;
}

/** The catalogue in force. */
export function messageCatalogue(): MessageCatalogue {
  return catalogue;
}
