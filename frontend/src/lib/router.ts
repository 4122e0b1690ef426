// The page has one route, "/"; any other path (a reload of a client-side address) shows it too.
export type Route = { name: "main" };

export function routeFor(_path: string): Route {
  return { name: "main" };
}
