// The AI analysis panels.
import type { CatalogueTree } from "../catalogue";

const aiPanels: CatalogueTree = {
  shared: {
    gateTypes: {
      rectangle: "Rectangle",
      polygon: "Polygon",
      ellipse: "Ellipse",
      range: "Range",
      quadrant: "Quadrant",
      boolean: "Boolean",
      label: "Label population",
    },
  },
};

export default aiPanels;
