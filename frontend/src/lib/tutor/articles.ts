// The tutor's sixteen articles: their ids, categories and related topics. Their texts live in
// the catalogue under tutor.articles and are read on every use, so they follow the language.

type Translate = (key: string, params?: Record<string, unknown>) => string;

export const TUTOR_CATEGORIES = [
  { name: "Fundamentals", key: "fundamentals" },
  { name: "Gating", key: "gating" },
  { name: "Compensation", key: "compensation" },
  { name: "Transforms", key: "transforms" },
  { name: "Markers & Panels", key: "markersPanels" },
  { name: "Quality Control", key: "qualityControl" },
  { name: "Analysis", key: "analysis" },
] as const;

export type TutorCategory = (typeof TUTOR_CATEGORIES)[number]["name"];

interface ArticleEntry {
  id: string;
  key: string;
  category: TutorCategory;
  relatedTopics: string[];
}

const ENTRIES: ArticleEntry[] = [
  { id: "what-is-flow-cytometry", key: "whatIsFlowCytometry", category: "Fundamentals", relatedTopics: ["scatter-parameters", "fluorescence-principles"] },
  {
    id: "scatter-parameters",
    key: "scatterParameters",
    category: "Fundamentals",
    relatedTopics: ["what-is-flow-cytometry", "doublet-discrimination", "gating-basics"],
  },
  { id: "fluorescence-principles", key: "fluorescencePrinciples", category: "Fundamentals", relatedTopics: ["what-is-compensation", "panel-design"] },
  {
    id: "gating-basics",
    key: "gatingBasics",
    category: "Gating",
    relatedTopics: ["scatter-parameters", "doublet-discrimination", "viability-gating", "gating-hierarchy"],
  },
  {
    id: "doublet-discrimination",
    key: "doubletDiscrimination",
    category: "Gating",
    relatedTopics: ["gating-basics", "scatter-parameters", "viability-gating"],
  },
  { id: "viability-gating", key: "viabilityGating", category: "Gating", relatedTopics: ["gating-basics", "doublet-discrimination", "gating-hierarchy"] },
  { id: "gating-hierarchy", key: "gatingHierarchy", category: "Gating", relatedTopics: ["gating-basics", "doublet-discrimination", "viability-gating"] },
  { id: "what-is-compensation", key: "whatIsCompensation", category: "Compensation", relatedTopics: ["compensation-artifacts", "fluorescence-principles"] },
  {
    id: "compensation-artifacts",
    key: "compensationArtifacts",
    category: "Compensation",
    relatedTopics: ["what-is-compensation", "fluorescence-principles", "panel-design"],
  },
  { id: "transforms-overview", key: "transformsOverview", category: "Transforms", relatedTopics: ["fluorescence-principles", "what-is-compensation"] },
  { id: "common-markers", key: "commonMarkers", category: "Markers & Panels", relatedTopics: ["t-cell-panel", "panel-design", "fluorescence-principles"] },
  { id: "t-cell-panel", key: "tCellPanel", category: "Markers & Panels", relatedTopics: ["common-markers", "gating-hierarchy", "panel-design"] },
  {
    id: "panel-design",
    key: "panelDesign",
    category: "Markers & Panels",
    relatedTopics: ["fluorescence-principles", "compensation-artifacts", "common-markers"],
  },
  { id: "instrument-qc", key: "instrumentQc", category: "Quality Control", relatedTopics: ["mfi-interpretation", "what-is-flow-cytometry"] },
  { id: "mfi-interpretation", key: "mfiInterpretation", category: "Analysis", relatedTopics: ["instrument-qc", "percent-positive"] },
  { id: "percent-positive", key: "percentPositive", category: "Analysis", relatedTopics: ["gating-basics", "mfi-interpretation", "gating-hierarchy"] },
];

export interface TutorArticle {
  id: string;
  category: TutorCategory;
  relatedTopics: string[];
  title: string;
  summary: string;
  content: string;
}

/** The articles in the interface language, in table order. */
export function tutorArticles(t: Translate): TutorArticle[] {
  return ENTRIES.map((e) => ({
    id: e.id,
    category: e.category,
    relatedTopics: e.relatedTopics,
    title: t(`tutor.articles.${e.key}.title`),
    summary: t(`tutor.articles.${e.key}.summary`),
    content: t(`tutor.articles.${e.key}.body`),
  }));
}

export function articleById(articles: readonly TutorArticle[], id: string): TutorArticle | undefined {
  return articles.find((a) => a.id === id);
}

export function articlesIn(articles: readonly TutorArticle[], category: TutorCategory): TutorArticle[] {
  return articles.filter((a) => a.category === category);
}

/** The articles whose title, summary or body holds the text, any letter case, in table order. */
export function searchArticles(articles: readonly TutorArticle[], query: string): TutorArticle[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...articles];
  return articles.filter((a) => a.title.toLowerCase().includes(q) || a.summary.toLowerCase().includes(q) || a.content.toLowerCase().includes(q));
}

/** The articles the list shows: the search result, else the category's, else all. */
export function listedArticles(articles: readonly TutorArticle[], search: string, category: TutorCategory | null): TutorArticle[] {
  if (search.trim()) return searchArticles(articles, search);
  return category ? articlesIn(articles, category) : [...articles];
}

export function categoryKey(category: TutorCategory): string {
  return `tutor.categories.${TUTOR_CATEGORIES.find((c) => c.name === category)?.key ?? "fundamentals"}`;
}

/** The question the tutor hands to the assistant for an article. */
export function askAiQuestion(title: string, t: Translate): string {
  return t("tutor.panel.askQuestion", { title });
}
