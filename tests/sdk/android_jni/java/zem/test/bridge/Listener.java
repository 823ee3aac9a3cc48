package zem.test.bridge;

/** An interface that native proxies implement in the tests. */
public interface Listener {
  void onValue(int value);

  String name();

  boolean accept(String text, boolean flag, Object extra);
}
