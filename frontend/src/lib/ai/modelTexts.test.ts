// The gating model's texts on the prediction card in every interface language: the model's own
// bundle says which population names, training data and calibration data it writes.
import { describe, expect, test } from "vitest";
import { flattenCatalogue } from "../i18n/catalogue";
import { CATALOGUES } from "../i18n/catalogues";
import { LanguageStore } from "../i18n/language.svelte";
import { LANGUAGES } from "../i18n/languages";
import { caveatText, populationLabel, POPULATION_KEYS, provenanceText } from "./modelTexts";

const bundled = import.meta.glob<string>("../../../../core/data/model/manifest.json", { query: "?raw", import: "default", eager: true });
const manifest = JSON.parse(Object.values(bundled)[0]);
const labels: string[] = Object.values(manifest.cascade as Record<string, { label: string }>).map((p) => p.label);
const fitOn: string = manifest.calibration.thresholds_fit_on;
// The texts as the core writes them from the bundle.
const caveat = `Fit on ${fitOn}. On other instruments it picks the right cells but may place a gate too wide or too narrow -- review it before applying. Figures from an applied gate come from its geometry, not from these thresholds.`;
const provenance = `trained on ${manifest.provenance.training_studies.join(" + ")} (${manifest.provenance.species_trained}); thresholds fit on ${fitOn}`;

const store = (tag: string) => new LanguageStore({ preferredLanguages: () => [tag], priorInstall: false, durable: false, injectedState: null });

describe("the gating model's texts on the card", () => {
  test("every population of the model's bundle has a name in the catalogue", () => {
    expect(labels.length).toBeGreaterThan(0);
    expect(labels.filter((label) => !(label in POPULATION_KEYS))).toEqual([]);
  });

  test.each(LANGUAGES.map((l) => l.tag))("%s: population names, caveat and provenance from its own catalogue", (tag) => {
    const own = flattenCatalogue(CATALOGUES[tag]);
    const { t, sourceText } = store(tag);
    for (const label of labels) {
      const key = `aiPanels.card.populations.${POPULATION_KEYS[label]}`;
      expect(own.get(key), key).toBeTruthy();
      expect(populationLabel(label, t)).toBe(own.get(key));
    }
    const fit = own.get("aiPanels.card.fitOn.simulatedPbmc");
    expect(fit).toBeTruthy();
    const shownCaveat = caveatText(caveat, t, sourceText);
    const shownProvenance = provenanceText(provenance, t, sourceText);
    if (tag === "en") {
      expect(shownCaveat).toBe(caveat);
      expect(shownProvenance).toBe(provenance);
      return;
    }
    expect(shownCaveat).toBe(t("aiPanels.card.caveat", { fitOn: fit }));
    expect(shownProvenance).toBe(
      t("aiPanels.card.provenance", { studies: manifest.provenance.training_studies.join(" + "), species: manifest.provenance.species_trained, fitOn: fit }),
    );
    // No English sentence of the model is left.
    expect(shownCaveat).not.toContain("On other instruments");
    expect(shownCaveat).not.toContain(fitOn);
    expect(shownProvenance).not.toContain("thresholds fit on");
  });

  test("a text the model does not write this way is shown as it came", () => {
    const { t, sourceText } = store("de");
    expect(populationLabel("Plasmablasts", t)).toBe("Plasmablasts");
    expect(caveatText("Calibrated on blood.", t, sourceText)).toBe("Calibrated on blood.");
    // Another calibration set keeps its own words inside the translated sentence.
    expect(caveatText(caveat.replace(fitOn, "mouse spleen"), t, sourceText)).toBe(t("aiPanels.card.caveat", { fitOn: "mouse spleen" }));
  });
});
