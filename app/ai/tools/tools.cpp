/*
 * Builds the definitions of the tools an AI assistant is offered for gating and analysing flow
 * cytometry files; it describes calls and executes none of them. Each tool_def_ function fills a
 * JSON Schema properties object through small builders, then hands it with the required keys to
 * definition(), which wraps both into the root schema and attaches the list bounds. The functions
 * share no mutable state and build fresh values on each call, so they can run in any order.
 * Conditions the schemas do not encode, such as one argument replacing several others, are stated
 * in the description texts. Those texts also name other tools and arguments, so renaming a key or
 * a tool means updating the prose that mentions it.
 */
#include "app/ai/tools/tools.hpp"

#include "app/ai/tools/tool_arguments.hpp"

#include <string>
#include <utility>

namespace morvantix::ai {

namespace {

using json::Json;

// Takes properties by value and moves them on, so callers give theirs up with std::move and must
// not read them afterwards. The name and description are copied into owned strings. Each entry in
// required has to match a key in properties; that match is not checked here.
ToolDefinition definition(std::string_view name, std::string_view description, Json properties,
                          std::vector<std::string_view> required) {
  // Starting from an explicit array keeps the key well formed when nothing is required:
  // toggle_compensation passes {} and gets "required": [], while set_transform gets ["axis",
  // "transform_type"]. Each view is turned into a std::string so that the schema owns its text.
  Json required_list = Json::array();
  for (const auto key : required) required_list.push_back(std::string(key));
  // The root is an object because arguments arrive by name. A tool without arguments, such as
  // list_gates, still reaches with_list_bounds with the full shape {"type": "object",
  // "properties": {}, "required": []}.
  Json parameters = Json::object();
  parameters["type"] = "object";
  parameters["properties"] = std::move(properties);
  parameters["required"] = std::move(required_list);
  // Every list states how many items it may hold; the executor refuses a longer one.
  return {std::string(name), std::string(description), with_list_bounds(std::move(parameters))};
}

// Builds the smallest described property: typed("integer", "X channel") becomes {"type":
// "integer", "description": "X channel"}. It adds no range, default or nested shape, so a limit
// that matters has to be added to the returned object or stated in the description. The type is
// passed through unchecked and must be a JSON Schema type name.
Json typed(std::string_view type, std::string_view description) {
  Json p = Json::object();
  p["type"] = std::string(type);
  p["description"] = std::string(description);
  return p;
}

// Gives a bare {"type": ...} without a description, for array elements and nested record fields,
// where the enclosing property carries the explanation.
Json items_of(std::string_view type) { return Json{{"type", std::string(type)}}; }

// Wraps an element schema, which may itself be an object as in name_populations, into an array
// property. It sets no minItems or maxItems; callers that need an exact or minimum length add
// those keys to the result before storing it.
Json typed_array(Json items, std::string_view description) {
  Json p = Json::object();
  p["type"] = "array";
  p["items"] = std::move(items);
  p["description"] = std::string(description);
  return p;
}

}  // namespace

// ---- gate creation ----

ToolDefinition tool_def_create_gate() {
  // Two ways of calling share this schema: a proposal id plus a name, or a full hand-written
  // geometry. JSON Schema's plain required list cannot express that choice, so only name is
  // required and each geometry argument says in its text when to leave it out.
  Json properties = Json::object();
  // A proposal carries the gate type, channels and coordinates together. For example,
  // {"from_proposal": "P1", "name": "Singlets"} is a complete call, and parent_gate_name is added
  // only to place the gate under another one.
  properties["from_proposal"] = typed(
      "string",
      "Id of a proposal from propose_singlet_gate, propose_scatter_gate or find_threshold in this conversation "
      "(e.g. \"P1\"). Its gate type, channels and coordinates are used as computed; you give only the name (and "
      "parent_gate_name if it belongs under another gate).");
  // A range gate is one-dimensional, which is why y_parameter_index is described as unnecessary
  // for it while the other three types need both axes.
  properties["gate_type"] = string_enum_property({"rectangle", "polygon", "ellipse", "range"},
                                                 "Type of gate to create (omit with from_proposal)");
  properties["name"] = typed("string", "Human-readable name for the gate (e.g., 'Lymphocytes', 'Live cells', 'CD4+')");
  properties["x_parameter_index"] = typed("integer", "Parameter index for the X axis (omit with from_proposal)");
  properties["y_parameter_index"] = typed(
      "integer", "Parameter index for the Y axis (not needed for range gates; omit with from_proposal)");
  // The parent can be given by id or by name, and neither is required because a top-level gate has
  // none. The id is the preferred form since a name identifies a gate only while exactly one gate
  // bears it.
  properties["parent_gate_id"] = typed(
      "string",
      "Preferred way to set the parent: the parent's id, from list_gates or from the result that proposed it in "
      "this conversation (e.g. \"g-1a2b3c4d5e6f\"). Never a guessed id. Omit for a top-level gate.");
  properties["parent_gate_name"] = typed(
      "string",
      "Alternatively the parent's EXACT final name, when exactly one gate has it (an ambiguous name is refused "
      "with the candidates' ids). Omit for a top-level gate. A marker gate proposed at the top level while a "
      "scatter/singlet gate exists or is pending is placed under the deepest one.");
  // Declared as a bare object because its keys depend on gate_type: a range takes {min, max}, a
  // rectangle takes four limits and a polygon takes a vertices list. The schema does not tie the
  // two together, so this text is where the assistant learns the shapes; a new gate type needs its
  // keys added here as well as its value in the enum above.
  properties["coordinates"] = typed(
      "object",
      "Gate-type-specific coordinates IN THE PARAMETER'S ACTUAL DATA UNITS, never an assumed 0-100 range (omit "
      "with from_proposal). For rectangle: {x_min, x_max, y_min, y_max}. For polygon: {vertices: [[x,y],...]}. For "
      "ellipse: {center_x, center_y, radius_x, radius_y, rotation}. For range (1D, single parameter): {min, max}.");
  // The description carries the workflow rules as well as the purpose. In particular, the result's
  // id and final name must be used for later child gates, since a name already in use gets a
  // suffix: asking for 'CD3+' may yield 'CD3+ (2)', and a child that named 'CD3+' would then point
  // at the other gate.
  return definition(
      "create_gate",
      "Propose a new gate defining a cell population, for the analyst to approve. PREFERRED: pass from_proposal "
      "with an id returned by propose_singlet_gate, propose_scatter_gate or find_threshold; the gate is then "
      "created exactly as the app computed it from this file, so omit gate_type, channels and coordinates. "
      "Coordinates you write yourself are accepted for scatter (FSC/SSC) gates; a singlet gate, or a gate on a "
      "marker channel, is refused unless its boundaries come from a measurement in this conversation (a proposal, "
      "GX-4, run_auto_gate, or a number the user gave). For populations GX-4 covers, apply_model_gates places the "
      "model's own gates. The gate stays PENDING approval: it is not in the hierarchy during this conversation, "
      "has no statistics yet, and list_gates / evaluate_gate cannot see it. The result gives the id and final name "
      "it will have (a name already in use gets a suffix, e.g. 'CD3+ (2)'): a child gate names it by that id as "
      "parent_gate_id. Propose each gate once. Refused: a marker in the name (e.g. 'CD4+') that neither the gate's "
      "own channels nor its parent gates (parent_gate_name) carry, or that only a multi-marker dump channel "
      "carries; a singlet gate not on one scatter parameter's area vs height/width (e.g. FSC-A vs FSC-H).",
      std::move(properties), {"name"});
}

ToolDefinition tool_def_create_quadrant_gates() {
  // As with create_gate, a proposal replaces the axes and the crosshair, so nothing is listed as
  // required. Without a proposal the two axis indices and the two centre values are needed
  // together, which the descriptions convey.
  Json properties = Json::object();
  // Any one of the four ids is enough because the quadrants share one crosshair, axes and parent;
  // passing one id creates the whole set rather than a single quadrant.
  properties["from_proposal"] = typed(
      "string",
      "PREFERRED: any of the four quadrant proposal ids find_threshold returned for marker + y_marker. Its axes, "
      "crosshair and parent are used as measured; omit the axes and centre.");
  properties["x_parameter_index"] = typed("integer", "X channel (omit with from_proposal).");
  properties["y_parameter_index"] = typed("integer", "Y channel (omit with from_proposal).");
  // With the crosshair at (center_x, center_y), the quadrants split at one X cut and one Y cut.
  // The values are in data units, so they have to come from a measurement on the same channels
  // rather than from a position on the plot.
  properties["center_x"] = typed(
      "number", "Crosshair on X in data units: a cut measured in this conversation (omit with from_proposal).");
  properties["center_y"] = typed("number", "Crosshair on Y in data units (omit with from_proposal).");
  // The names are matched to quadrants by position, counter-clockwise from the upper right. With
  // CD4 on X and CD8 on Y, the second name belongs to the upper left, which is low on X and high
  // on Y, hence 'CD4- CD8+'. Reordering this text without the matching logic would swap population
  // names.
  Json names = typed_array(items_of("string"),
                           "Optional: four names in order upper-right, upper-left, lower-left, lower-right. Default: "
                           "from the axes' markers, e.g. 'CD4+ CD8+', 'CD4- CD8+', 'CD4- CD8-', 'CD4+ CD8-'.");
  // Equal bounds make the list all or nothing: a caller gives four names or leaves the argument
  // out for the defaults. A shorter list would leave some quadrants without a name.
  names["minItems"] = 4;
  names["maxItems"] = 4;
  properties["names"] = std::move(names);
  properties["parent_gate_id"] = typed("string",
                                       "Optional: the parent's id (list_gates, or a result in this conversation).");
  properties["parent_gate_name"] = typed("string", "Optional: the parent's exact name instead of its id.");
  return definition(
      "create_quadrant_gates",
      "Propose a QUADRANT gate: four linked populations off one crosshair on two channels (upper-right, upper-left, "
      "lower-left, lower-right), approved as one step; moving the crosshair later moves all four. Use it when the "
      "user asks for quadrants, or for all four combinations of two markers (e.g. CD4 vs CD8). Measure first: "
      "find_threshold with marker and y_marker, then pass one of its ids as from_proposal. The result gives each "
      "quadrant's id and final name; a child names one by parent_gate_id. Pending until the analyst approves it.",
      std::move(properties), {});
}

ToolDefinition tool_def_create_boolean_gate() {
  // Combines existing or proposed gates by id. Ids are used instead of names so that an operand is
  // unambiguous, and an operand may be a gate proposed earlier in the same conversation.
  Json properties = Json::object();
  properties["operation"] = string_enum_property({"and", "or", "not"},
                                                 "and / or take two or more operands; not takes exactly one.");
  Json operands = typed_array(items_of("string"), "Ids of the gates to combine.");
  // One is the lowest count valid for some operation, because "not" takes a single operand. The
  // count depends on operation, so the need for two or more with "and" and "or" is stated in the
  // operation text rather than in this bound. Raising it to 2 would rule out every "not" call.
  operands["minItems"] = 1;
  properties["operand_gate_ids"] = std::move(operands);
  properties["name"] = typed("string", "Optional name; default 'A AND B' / 'NOT A' from the operands' names.");
  return definition(
      "create_boolean_gate",
      "Propose a BOOLEAN gate combining populations: \"and\" (in all of them), \"or\" (in any), \"not\" (outside "
      "one, inside its parent) — e.g. CD3+ but not CD19+ is \"not\" of the CD19+ gate inside the CD3+ population, "
      "or \"and\" of CD3+ with a CD19- gate. Operands are gate ids: existing gates (list_gates) or gates proposed "
      "earlier in this conversation (their ids are in each result). It is placed under the operands' shared "
      "parent, else at the top level. Pending until the analyst approves it.",
      std::move(properties), {"operation", "operand_gate_ids"});
}

// ---- view and naming ----

ToolDefinition tool_def_set_plot_parameters() {
  // Both axes are required, so changing one axis means repeating the current index of the other.
  Json properties = Json::object();
  properties["x_parameter_index"] = typed("integer", "Parameter index for the X axis");
  properties["y_parameter_index"] = typed("integer", "Parameter index for the Y axis");
  return definition("set_plot_parameters",
                    "Change which parameters are displayed on the plot axes. Use this to view different channel "
                    "combinations.",
                    std::move(properties), {"x_parameter_index", "y_parameter_index"});
}

ToolDefinition tool_def_set_transform() {
  // The two enums are independent: one call sets one transform on x, on y or on both. Giving the
  // axes different transforms, such as linear on x and logicle on y, takes two calls.
  Json properties = Json::object();
  properties["axis"] = string_enum_property({"x", "y", "both"}, "Which axis to change");
  properties["transform_type"] = string_enum_property({"linear", "log", "logicle", "asinh"}, "Transform type to apply");
  return definition("set_transform",
                    "Change the axis transform type. Use 'linear' for scatter parameters (FSC/SSC), 'log' or "
                    "'logicle' for fluorescence parameters, 'asinh' for mass cytometry data.",
                    std::move(properties), {"axis", "transform_type"});
}

ToolDefinition tool_def_name_populations() {
  // Describes one element of the gates list. These fields have no descriptions of their own, so
  // their names and the tool's description carry the meaning. The element has no required list,
  // which means the schema lets a gate arrive without, say, negative_markers.
  Json record_properties = Json::object();
  record_properties["gate_id"] = items_of("string");
  record_properties["current_name"] = items_of("string");
  record_properties["positive_markers"] = Json{{"type", "array"}, {"items", items_of("string")}};
  record_properties["negative_markers"] = Json{{"type", "array"}, {"items", items_of("string")}};
  // The nesting is built from the inside out: the fields go into the record, the record becomes
  // the items schema of the array, and the array becomes the single argument. Each step moves its
  // input, so the order cannot be changed.
  Json record = Json::object();
  record["type"] = "object";
  record["properties"] = std::move(record_properties);
  Json properties = Json::object();
  properties["gates"] = typed_array(std::move(record), "Gates with their marker expression profiles to name");
  return definition("name_populations",
                    "Given a list of gate IDs and their marker expression patterns (which markers are "
                    "positive/negative), suggest biologically meaningful names for each population. Use this after "
                    "auto-gating or gate creation to apply standard immunology nomenclature.",
                    std::move(properties), {"gates"});
}

// ---- workspace changes ----

ToolDefinition tool_def_toggle_compensation() {
  // The flag has three states: true, false and absent, where absent means flip the current state.
  // It therefore has to stay out of the required list, and a default of false would turn the flip
  // into a switch-off.
  Json properties = Json::object();
  properties["enable"] = typed("boolean",
                               "True to enable compensation, false to disable. If omitted, toggles the current state.");
  return definition("toggle_compensation",
                    "Toggle compensation (spillover correction) on or off for the current file. If the FCS file "
                    "includes a spillover matrix, this applies or removes it from the displayed data. Returns the "
                    "new compensation state.",
                    std::move(properties), {});
}

ToolDefinition tool_def_delete_gate() {
  // Takes an id only, without a name as an alternative, so the gate to delete is identified
  // unambiguously. The ownership rule in the description asks the assistant to look at who made a
  // gate, as shown by list_gates, before proposing its deletion.
  Json properties = Json::object();
  properties["gate_id"] = typed("string", "ID of the gate to delete");
  return definition("delete_gate",
                    "Delete an existing gate by its ID; the analyst approves it first. Deleting a gate you did not "
                    "make in this conversation (drawn by hand, GX-4's, imported, another assistant's: list_gates "
                    "says who made each) discards someone's work: propose it only when the user asked to delete "
                    "that gate, never to \"start clean\". To improve on a gate, propose a new one beside it.",
                    std::move(properties), {"gate_id"});
}

ToolDefinition tool_def_rename_gate() {
  // The gate is addressed by id because its name is the very thing that changes. Both arguments
  // are required, so an empty call cannot stand for a reset.
  Json properties = Json::object();
  properties["gate_id"] = typed("string", "ID of the gate to rename");
  properties["new_name"] = typed("string", "New name for the gate");
  return definition("rename_gate", "Rename an existing gate. This requires user approval before execution.",
                    std::move(properties), {"gate_id", "new_name"});
}

ToolDefinition tool_def_run_auto_gate() {
  // Clusters events on two channels and returns a description of the clusters; turning one into a
  // gate is a separate create_gate call. Only the method and the channel pair are required, since
  // the remaining arguments have defaults or do not apply to every method.
  Json properties = Json::object();
  properties["method"] = string_enum_property(
      {"kmeans", "dbscan", "gmm"},
      "Clustering method: kmeans (partitioning), dbscan (density-based), gmm (Gaussian mixture model)");
  Json indices = typed_array(items_of("integer"), "Two parameter indices [x_param, y_param] for the clustering axes");
  // Equal bounds ask for exactly one pair, and the order matters: [4, 7] means index 4 on X and
  // index 7 on Y. The descriptions of the returned clusters refer to these same two axes.
  indices["minItems"] = 2;
  indices["maxItems"] = 2;
  properties["parameter_indices"] = std::move(indices);
  // Stays optional because kmeans and gmm fall back to 3 clusters, while dbscan derives its
  // clusters from density and has no such count to set.
  properties["num_clusters"] = typed(
      "integer", "Number of clusters for kmeans/gmm (default: 3 for kmeans, 3 for gmm). Ignored for dbscan.");
  properties["gate_name_prefix"] = typed(
      "string", "Optional prefix for generated gate names (e.g., 'Pop' → 'Pop 1', 'Pop 2', ...)");
  return definition("run_auto_gate",
                    "Run automated gating using clustering algorithms to discover populations. Returns cluster "
                    "descriptions (centers, sizes, boundaries) that you can use to create gates via create_gate. "
                    "Requires two parameter indices for the X and Y axes. Clusters the whole file in the same value "
                    "space as the plot and the gate counts: compensated when compensation is applied, raw "
                    "otherwise.",
                    std::move(properties), {"method", "parameter_indices"});
}

// ---- the gating model ----

ToolDefinition tool_def_predict_populations() {
  // Omitting the list means everything the gating model was trained on. The element type is a
  // plain string without an enum, so a population outside the repertoire can still be asked about
  // and be reported as such, where an enum would reject it beforehand.
  Json properties = Json::object();
  properties["populations"] = typed_array(
      items_of("string"),
      "Populations to identify, e.g. [\"CD4-T\", \"CD8-T\"]. Omit to evaluate everything the model was trained on. "
      "Naming a population outside its repertoire is fine and informative — it will report that it was never "
      "trained on it rather than guessing.");
  // The three verdicts decide what the assistant may do with the figures: 'answer' is reported
  // normally, 'qualified' needs its caveat alongside, and 'abstain' means withheld numbers must
  // not be reported or turned into gates. Much of this text exists to keep an abstention from
  // being treated as an error and retried.
  return definition(
      "predict_populations",
      "Identify cell populations using Morvantix's own trained gating model (GX-4), which reads panels by marker "
      "identity rather than channel position. Returns per-population percentages AND a competence self-report. "
      "IMPORTANT: this tool is designed to decline. Always read the COMPETENCE VERDICT first. 'answer' = "
      "trustworthy, report normally. 'qualified' = report the populations but state the caveat alongside them. "
      "'abstain' = the model is outside its competence; do NOT report the withheld figures, do NOT write them into "
      "gates, and instead tell the user why and use analyze_distributions / run_auto_gate as a fallback. An "
      "abstain is a valid, useful answer, not a failure — do not retry the tool hoping for a different verdict. The "
      "model's trained repertoire currently covers the major human leukocyte lineages — CD3 T cells with CD4/CD8 "
      "subsets, B cells, NK, NK-T and monocytes — plus scatter and viability hygiene gates, calibrated on human "
      "samples. It has no gate for anything else (dendritic cells included, deliberately) and will say so.",
      std::move(properties), {});
}

ToolDefinition tool_def_apply_model_gates() {
  // Needs no arguments: populations defaults to whatever can be drawn on the file, and the parent
  // to the deepest scatter or singlet gate. The gates keep the nesting of the model's own
  // hierarchy, so the parent arguments apply to its top-level gates only.
  Json properties = Json::object();
  properties["populations"] = typed_array(items_of("string"),
                                          "Populations to place, e.g. [\"CD4-T\", \"CD8-T\"] or [\"CD3\"]. Omit to "
                                          "place every population GX-4 can draw on this file.");
  properties["parent_gate_name"] = typed("string",
                                         "Optional: the EXACT name of the gate GX-4's top-level gates go under. Omit "
                                         "to use the deepest scatter/singlet gate.");
  properties["parent_gate_id"] = typed("string", "Optional: that gate's id instead of its name.");
  // Some populations can be left out without an error when a 2D boundary would misrepresent them.
  // The assistant is told to report such a gap in words, because filling it with create_gate would
  // bring back the unreliable boundary.
  return definition(
      "apply_model_gates",
      "Place the gates GX-4 proposed for the current file, exactly as the model drew them, nested in the model's "
      "own hierarchy. Call this after `predict_populations` when the user wants the populations gated.\n\n"
      "Prefer this over `create_gate` for any population GX-4 reported: the model's boundaries come from its "
      "per-cell decisions and carry measured fidelity, whereas geometry you write yourself is an estimate of an "
      "estimate. Use `create_gate` only for populations the model does NOT cover.\n\n"
      "Refuses when the model abstained, and silently omits any population whose 2D boundary would be more wrong "
      "than right — do not fill those gaps with hand-drawn gates; say the population is reported but not safely "
      "drawable in two dimensions.\n\n"
      "Runs GX-4 itself if it has not run on this file. GX-4's top-level gates are placed under the deepest "
      "scatter/singlet gate proposed or existing (or under parent_gate_name), and the result reports GX-4's own "
      "count beside the count inside that parent.",
      std::move(properties), {});
}

// ---- proposals ----

ToolDefinition tool_def_propose_singlet_gate() {
  // Starts from the shared parent arguments and adds its own keys. Nothing is required: with no
  // arguments the tool picks FSC-A against FSC-H, or SSC-A against SSC-H otherwise.
  Json properties = parent_gate_properties();
  // The two indices form a pair from one scatter parameter, area on X and height on Y. Mixing
  // FSC-A with SSC-H would not give the diagonal singlet line that the band follows.
  properties["x_parameter_index"] = typed(
      "integer",
      "Optional: the area channel (e.g. FSC-A). Omit to let the tool choose FSC-A vs FSC-H, else SSC-A vs SSC-H.");
  properties["y_parameter_index"] = typed("integer",
                                          "Optional: the height channel of the same parameter (e.g. FSC-H).");
  return definition(
      "propose_singlet_gate",
      "Compute a singlet (doublet exclusion) gate from this file's data: a narrow diagonal band along the singlet "
      "line of FSC-A vs FSC-H (else SSC-A vs SSC-H), its doublet side cut at the density valley. Returns a proposal "
      "id with what the band contains; create it with create_gate {\"from_proposal\": id, \"name\": \"Singlets\"}. "
      "Use this for every singlet gate instead of writing coordinates.",
      std::move(properties), {});
}

ToolDefinition tool_def_propose_scatter_gate() {
  // Unlike the singlet proposal, this one has a required argument, because target selects the
  // method: 'cells' cuts debris at a density valley, while 'lymphocytes' looks for a cluster.
  // 'leukocytes' returns the same geometry as 'cells' and is offered under its own name with that
  // limit stated.
  Json properties = parent_gate_properties();
  properties["target"] = string_enum_property(
      {"cells", "lymphocytes", "leukocytes"},
      "cells: exclude debris and saturated events. lymphocytes: the dense low side-scatter cluster. leukocytes: "
      "same geometry as cells (scatter cannot identify leukocytes; CD45 can).");
  return definition(
      "propose_scatter_gate",
      "Compute a forward vs side scatter gate from this file's data: 'cells' cuts debris at the forward-scatter "
      "density valley and drops saturated events; 'lymphocytes' finds the dense low side-scatter cluster. Returns a "
      "proposal id with what it contains and its limits; create it with create_gate {\"from_proposal\": id}.",
      std::move(properties), {"target"});
}

ToolDefinition tool_def_find_threshold() {
  // The marker channel can be given by index or by name, so neither appears in the required list
  // even though a useful call needs one of them. The second axis follows the same pattern with
  // y_marker or y_parameter_index.
  Json properties = parent_gate_properties();
  properties["parameter_index"] = typed("integer", "The marker channel's index from list_parameters.");
  properties["marker"] = typed("string",
                               "Alternatively the marker name (e.g. \"CD4\") when exactly one channel carries it.");
  // The second axis changes what comes back. Marker "CD4" alone yields a positive and a negative
  // proposal, adding y_marker "CD8" yields four quadrant proposals whose ids create_quadrant_gates
  // accepts, and y_marker "SSC" yields a marker against side scatter gate instead.
  properties["y_marker"] = typed(
      "string",
      "Optional second axis: another marker (e.g. \"CD8\" with marker \"CD4\") gives four quadrant proposals "
      "(CD4+CD8-, CD4-CD8+, CD4+CD8+, CD4-CD8-); \"SSC\" gives a marker x side-scatter gate measured below the "
      "lymphocyte cluster's SSC edge (CD3 T cells without monocytes).");
  properties["y_parameter_index"] = typed("integer", "Optional second axis by channel index, instead of y_marker.");
  // Needed as a separate flag because leaving out the parent already has a meaning here: the cut
  // is then measured inside the deepest QC gate. Without the flag there would be no way to ask for
  // the whole file when such a gate exists.
  properties["whole_file"] = typed(
      "boolean",
      "Measure in the whole file. Without a parent the cut is otherwise measured inside the deepest QC gate (a "
      "CD4/CD8 cut inside the CD3+ gate).");
  return definition(
      "find_threshold",
      "Find the positive/negative cut on one marker channel from this file's data: the density valley between the "
      "negative and positive populations (or a two-component mixture where the histogram shows a shoulder), inside "
      "a parent gate (default: the deepest QC gate), with a confidence, and GX-4's own cut beside it when GX-4 has "
      "run on this file. Returns proposal ids for the positive (e.g. 'CD4+') and negative ('CD4-') gates, or four "
      "quadrants with y_marker; create one with create_gate {\"from_proposal\": id, \"parent_gate_name\": ...}. Use "
      "this for any marker cutoff instead of choosing numbers yourself. T cells: marker CD3 with y_marker SSC (CD3 "
      "alone on a file without side scatter, e.g. mass cytometry); CD4/CD8 subsets: marker CD4 with y_marker CD8 "
      "inside the CD3+ gate.",
      std::move(properties), {});
}

// ---- figures ----

ToolDefinition tool_def_build_figure() {
  // Built ahead of the table because it nests an array inside an array. [["A", "B"], ["A", "C"]]
  // asks for two brackets, each a pair of group labels. The inner schema does not fix the pair
  // length; the example in the description shows it.
  Json bracket_pairs = Json::object();
  bracket_pairs["type"] = "array";
  bracket_pairs["items"] = Json{{"type", "array"}, {"items", items_of("string")}};
  bracket_pairs["description"] = "brackets chosen: [[\"A\", \"B\"]] by group label.";
  // A local table keeps the many name and schema pairs readable in one place. Several fields
  // matter only in combination: parameter goes with the "expression" measure, control with dunnett
  // or dunn_control, and bracket_pairs with brackets set to "chosen". Those links are stated in
  // the texts, since the schema treats each field independently.
  const std::pair<std::string_view, Json> fields[] = {
      {"measure", string_enum_property({"expression", "percent_of_parent", "percent_of_total", "count"},
                                       "expression: a channel's values per event (needs parameter). Others: a "
                                       "gate's frequency, one value per file.")},
      {"parameter", string_property("Channel or marker, e.g. \"FITC-A\" or \"IFNg\".")},
      {"compare_by", string_enum_property({"gates", "files", "sample_groups"},
                                          "gates: each gate on one file. files: one gate on each file. "
                                          "sample_groups: one gate's frequency, files grouped by sample group.")},
      {"gates", string_array_property("The gates to compare, by name, e.g. [\"Group A\", \"Group B\"]; one gate for "
                                      "files / sample_groups; [] for all events.")},
      {"files", string_array_property("File names. files: default all open files. gates: default the active file.")},
      {"chart_type", string_enum_property({"bar", "box", "violin", "scatter"},
                                          "What the user asked for: box for a box plot, violin, scatter for a "
                                          "scatter-dot plot. Default bar.")},
      {"center", string_enum_property({"mean", "median"}, "Default mean.")},
      {"error_bars",
       string_enum_property({"sem", "sd", "ci95", "iqr", "none"}, "ci95 with mean, iqr with median. Default sem.")},
      {"test", string_enum_property({"t_test", "mann_whitney", "anova", "kruskal_wallis", "paired_t", "wilcoxon"},
                                    "Required unless one value per file. 2 groups: t_test (Welch) or mann_whitney. "
                                    "3+: anova or kruskal_wallis. paired_t / wilcoxon: 2 sample groups paired by "
                                    "file order.")},
      {"post_hoc", string_enum_property({"tukey", "dunnett", "holm_sidak", "fdr_bh", "welch_bonferroni", "dunn",
                                         "dunn_control", "dunn_holm", "mann_whitney_bonferroni"},
                                        "3+ groups. anova: tukey (default), dunnett, holm_sidak, fdr_bh, "
                                        "welch_bonferroni. kruskal_wallis: dunn (default), dunn_control, dunn_holm, "
                                        "mann_whitney_bonferroni.")},
      {"control", string_property("Control group label for dunnett / dunn_control.")},
      {"brackets", string_enum_property({"significant", "all", "chosen"}, "Default significant.")},
      {"bracket_pairs", std::move(bracket_pairs)},
      {"label_style", string_enum_property({"stars_p", "stars", "p"}, "Bracket text. Default stars_p.")},
      {"show_n", typed("boolean", "Default true.")},
      {"show_points", typed("boolean", "Points over bars, boxes, violins.")},
      {"title", string_property("Optional.")},
  };
  // The table is const, so each schema is copied into properties rather than moved. Keys have to
  // be unique in the table, because a repeated name would assign to the same property again.
  Json properties = Json::object();
  for (const auto& [name, schema] : fields) properties[std::string(name)] = schema;
  // Only measure, compare_by and gates are required. gates stays required even when no gate is
  // meant, in which case an empty list stands for all events, so that choice is made explicitly.
  // test is left out of the list because it does not apply when there is one value per file.
  return definition(
      "build_figure",
      "Open Graph Builder with a figure built exactly as the user would build it there, and get back what it shows: "
      "each group's n and statistics, the test, p-values, brackets. Changes no data; the user can edit it. Uses "
      "existing gates (list_gates). Choose the test the data support (rank-based for small or skewed groups) unless "
      "the user named one. Then state the test used and why, and quote only the numbers returned; never compute or "
      "invent statistics.",
      std::move(properties), {"measure", "compare_by", "gates"});
}

ToolDefinition tool_def_export_figure() {
  // Only the format has to be given. There is deliberately no path argument, as the description
  // explains: the user chooses the destination in the save dialog, so a cancelled save is a normal
  // result.
  Json properties = Json::object();
  properties["format"] = Json{{"type", "string"}, {"enum", Json::array({"svg", "pdf", "png"})}};
  // Sizes are in points while resolution is in dots per inch. The default width of 600 points is
  // 600 / 72, about 8.33 inches, which at 300 dpi comes to 2500 pixels; a caller who gives pixels
  // here would get a much larger figure.
  properties["width"] = typed("number", "Points (1/72 in). Default 600.");
  properties["height"] = typed("number", "Points. Default fits.");
  properties["dpi"] = typed("number", "PNG only, e.g. 300.");
  return definition("export_figure",
                    "Save the figure open in Graph Builder as SVG, PDF or PNG, only when the user asks for a file. "
                    "The user picks the folder and name in the save dialog; you cannot give a path, so never suggest "
                    "one. Returns whether they saved or cancelled.",
                    std::move(properties), {"format"});
}

// ---- shared property builders ----

Json string_property(std::string_view description) { return typed("string", description); }

// Sets no length limits of its own, so an empty list is valid in the schema; build_figure relies
// on this to let gates be [].
Json string_array_property(std::string_view description) { return typed_array(items_of("string"), description); }

// Limits a string to the listed values, kept in the given order and copied into owned strings.
// {"x", "y", "both"} becomes {"type": "string", "enum": ["x", "y", "both"], "description": ...}.
// Duplicates are not filtered, and an empty list would produce an enum that no value satisfies, so
// callers must pass at least one.
Json string_enum_property(const std::vector<std::string_view>& values, std::string_view description) {
  Json list = Json::array();
  for (const auto value : values) list.push_back(std::string(value));
  Json p = Json::object();
  p["type"] = "string";
  p["enum"] = std::move(list);
  p["description"] = std::string(description);
  return p;
}

// Gives the proposal tools their common pair of parent arguments. The object is returned by value,
// so each caller can add keys without affecting the others. Adding a key named parent_gate_name or
// parent_gate_id would overwrite the shared one, and because the wording is shared, an edit here
// reaches every tool that starts from it.
Json parent_gate_properties() {
  Json properties = Json::object();
  properties["parent_gate_name"] = typed(
      "string",
      "Optional: measure inside this gate — the EXACT name of a gate proposed earlier in this conversation (pending "
      "gates are fine here) or an existing one. Omit for the whole file.");
  properties["parent_gate_id"] = typed(
      "string",
      "Optional: the gate's id instead of its name — an existing gate's from list_gates, or one proposed in this "
      "conversation.");
  return properties;
}

// ---- read-only workspace tools ----

ToolDefinition tool_def_list_parameters() {
  // Takes no arguments, so it passes an explicit empty object and not a default Json value; the
  // schema's properties then stay an object. The parameter indices used by the other tools are the
  // ones this listing reports.
  return definition("list_parameters",
                    "List all available measurement parameters (channels/markers) in the loaded FCS file, including "
                    "short names, long names, and associated fluorochromes. Use this first to understand what "
                    "channels are available before creating gates or analyzing data.",
                    Json::object(), {});
}

ToolDefinition tool_def_get_sample_metadata() {
  // Another tool without arguments: it refers to the loaded file, so there is no file to select in
  // the call.
  return definition("get_sample_metadata",
                    "Get experimental metadata from the loaded FCS file including instrument type, acquisition date, "
                    "number of events, and embedded keywords. This helps understand the experimental context.",
                    Json::object(), {});
}

ToolDefinition tool_def_list_gates() {
  // Supplies the ids of existing gates for tools that take gate_id or operand_gate_ids. Pending
  // gates are excluded, so an id for one of those has to be kept from the result that proposed it.
  return definition("list_gates",
                    "List all gates in the current hierarchy with their names, types, parent relationships, and "
                    "population statistics. Gates proposed with create_gate in this conversation are pending approval "
                    "and are not part of the hierarchy.",
                    Json::object(), {});
}

ToolDefinition tool_def_get_compensation_matrix() {
  // Reads the matrix embedded in the file and changes nothing; switching the correction on or off
  // is the job of toggle_compensation.
  return definition("get_compensation_matrix",
                    "View the compensation/spillover matrix embedded in the current FCS file. Shows which "
                    "fluorochromes have spectral overlap and the correction coefficients. Useful for understanding "
                    "data quality and compensation status.",
                    Json::object(), {});
}

ToolDefinition tool_def_suggest_gating_strategy() {
  // All three arguments are free text and optional. Their descriptions end in "etc." because the
  // examples are not a closed set, so an enum would wrongly exclude other assays, samples or
  // species.
  Json properties = Json::object();
  properties["experiment_type"] = typed(
      "string", "Type of experiment (immunophenotyping, cell cycle, apoptosis, proliferation, etc.)");
  properties["sample_type"] = typed("string", "Type of sample (PBMC, whole blood, cell line, etc.)");
  properties["species"] = typed("string", "Species (human, mouse, etc.)");
  return definition(
      "suggest_gating_strategy",
      "Return the file's parameters plus a checklist for proposing a gating strategy that fits the assay. DO NOT "
      "execute — present the strategy to the user for approval first. Infer the assay from the user's request, "
      "experiment context, panel and metadata. For conventional immunophenotyping the default order is: compensation "
      "verified or applied before any fluorescence gate; transforms; scatter, singlets, viability if a dye is "
      "present; then lineage, general to specific. Cell cycle, apoptosis, proliferation, sorting and non-immune "
      "assays need their own workflow. Compensation is never a later step.",
      std::move(properties), {});
}

// ---- read-only measurement tools ----

ToolDefinition tool_def_get_statistics() {
  // Works on one channel per call, so statistics for three channels take three calls. Without
  // gate_id the whole file is used, but an unknown id is an error; this keeps whole-file numbers
  // from being mistaken for those of a gate.
  Json properties = Json::object();
  properties["parameter_index"] = typed("integer", "Index of the parameter to compute statistics for");
  properties["gate_id"] = typed("string",
                                "Optional ID of an EXISTING gate (from list_gates) to restrict statistics to its "
                                "population. Omit for the whole file.");
  return definition("get_statistics",
                    "Compute statistics for one parameter over the whole file or inside an existing gate's population "
                    "(the gate and all its ancestors). Returns event count, mean, median, standard deviation, CV, and "
                    "min/max, in compensated units when compensation is applied. An unknown gate_id is an error; it "
                    "never falls back to the whole file.",
                    std::move(properties), {"parameter_index"});
}

ToolDefinition tool_def_evaluate_gate() {
  // The gate has to exist already. A gate just proposed with create_gate has an id too, but it
  // cannot be evaluated until it is approved.
  Json properties = Json::object();
  properties["gate_id"] = typed("string", "ID of the gate to evaluate");
  return definition("evaluate_gate",
                    "Evaluate an EXISTING gate (from list_gates) to get population statistics. Returns count, "
                    "percentage of total, and percentage of parent population. A gate proposed with create_gate in "
                    "this conversation is pending approval and cannot be evaluated yet.",
                    std::move(properties), {"gate_id"});
}

namespace {
// Shared by the two distribution tools so that their gate argument reads the same. The view refers
// to a string literal, which lives for the whole program, and typed() copies it into the schema.
constexpr std::string_view kAnalyzeGateId =
    "Optional ID of an EXISTING gate (from list_gates); analyzes only that gate's population. Omit for the whole "
    "file.";
}  // namespace

ToolDefinition tool_def_analyze_distributions() {
  // Accepts several channels in one call but summarizes each on its own. Two indices here give two
  // separate 1-D summaries and say nothing about how the channels vary together, which is why the
  // description sends 2-D gates to the bivariate tool.
  Json properties = Json::object();
  properties["parameter_indices"] = typed_array(items_of("integer"), "List of parameter indices to analyze");
  properties["gate_id"] = typed("string", kAnalyzeGateId);
  return definition("analyze_distributions",
                    "Analyze the 1-D distribution of one or more parameters, over the whole file or inside an existing "
                    "gate's population. Returns percentiles (5th, 25th, 50th, 75th, 95th), min, max, mean and spread, "
                    "in compensated units when compensation is applied. Use before a 1-D threshold or range gate. "
                    "Each parameter is summarized on its own: for any 2-D gate (scatter, singlets, polygon, ellipse) "
                    "use analyze_bivariate_distribution instead.",
                    std::move(properties), {"parameter_indices"});
}

ToolDefinition tool_def_analyze_bivariate_distribution() {
  // Takes two separate index arguments instead of a list, so each axis is named and the trend line
  // y = slope*x + intercept has a clear direction. Swapping X and Y changes the fit. That the two
  // must differ is stated in the text and is not something the schema tests.
  Json properties = Json::object();
  properties["x_parameter_index"] = typed("integer", "Parameter index for X (from list_parameters)");
  properties["y_parameter_index"] = typed("integer",
                                          "Parameter index for Y (from list_parameters); must differ from X");
  properties["gate_id"] = typed("string", kAnalyzeGateId);
  return definition(
      "analyze_bivariate_distribution",
      "Read-only 2-D summary of two parameters measured on the SAME events, over the whole file or inside an "
      "existing gate's population, in compensated units when compensation is applied (at most 50,000 evenly sampled "
      "events). Returns X and Y percentiles, Pearson r, a robust trend line y = slope*x + intercept, the residual "
      "band around it with four diagonal-band vertices, and the densest cells of a 2-D grid. Use it before placing "
      "any polygon, ellipse, scatter (FSC vs SSC) or singlet (FSC-A vs FSC-H) gate. The output is data geometry, not "
      "a gate and not a cell identity.",
      std::move(properties), {"x_parameter_index", "y_parameter_index"});
}

ToolDefinition tool_def_run_statistical_test() {
  // The test names here differ in spelling from those of build_figure: this tool takes "ttest" and
  // "mannwhitney", that one "t_test" and "mann_whitney". The values cannot be passed from one tool
  // to the other.
  Json properties = Json::object();
  Json test_type = Json::object();
  test_type["type"] = "string";
  test_type["enum"] = Json::array({"ttest", "mannwhitney", "anova", "kruskalwallis"});
  test_type["description"] =
      "Statistical test: ttest (parametric, 2 groups), mannwhitney (non-parametric, 2 groups), anova (parametric, 2+ "
      "groups), kruskalwallis (non-parametric, 2+ groups)";
  properties["test_type"] = std::move(test_type);
  properties["parameter_index"] = typed("integer", "Index of the parameter to compare across groups");
  Json gate_ids = typed_array(items_of("string"), "Gate IDs defining the groups to compare (at least 2)");
  // A comparison needs at least two groups, so a single gate id does not fit the schema. No upper
  // bound is set at this point, because anova and kruskalwallis accept more than two groups; the
  // limit of two for ttest and mannwhitney is given in the test_type text.
  gate_ids["minItems"] = 2;
  properties["gate_ids"] = std::move(gate_ids);
  // Groups are defined by gates within one file's events, and each includes the effect of its
  // ancestor gates. Passing a gate together with its own child therefore compares overlapping
  // groups.
  return definition("run_statistical_test",
                    "Run a statistical comparison between gated populations on a specific parameter. Each group is the "
                    "gate's population within all its ancestor gates, in the same value space as the plot and the "
                    "gate counts (compensated when compensation is applied). Compares two or more groups and returns "
                    "test statistic, p-value, and significance level.",
                    std::move(properties), {"test_type", "parameter_index", "gate_ids"});
}

}  // namespace morvantix::ai
