// Texts of other areas that the frame and the Preferences dialog show.
import plotTexts from "./plots";

export const plots = {
  ...plotTexts,
  exportSettings: {
    dpiScreen: "72 (Screen)",
    dpiDraft: "150 (Draft)",
    dpiPrint: "300 (Print)",
  },
};
